#include "sim.h"

#include <cstdio>

namespace phonesim {

int runIdeviceBackup2(int, char**) {
    std::puts("No command specified.");
    return 255;
}

}  // namespace phonesim
