// The simulated phone: a multi-call program that answers as the
// libimobiledevice tools would, from phone folders under $PHONE_SIM_DIR.
#include <cstdio>

int main(int, char**) {
    std::fputs("phone-sim: not built yet\n", stderr);
    return 1;
}
