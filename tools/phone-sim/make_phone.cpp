// "phone-sim make": builds one simulated phone folder. Media files are
// copies of a few small real templates (made once per root with libvips,
// heif-enc and ffmpeg), each varied by a few bytes so that no two files are
// identical; that keeps 50,000 files to a few seconds.
#include "make_phone.h"
#include "phone_model.h"
#include "photos_db_writer.h"
#include "sim.h"

#include "vips_loader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace phonesim {

namespace {

// How many different pictures exist for each type. makePicture sets one channel to 40 times the
// variant, so variants 0 to 5 give 0 to 200; a variant of 7 would ask for 280 and be clipped to a
// byte. Changing the number also changes what a given seed produces, since variants are drawn
// modulo this value.
constexpr int kVariants = 6;

// One ready-made file held in memory, with the picture size the run was asked for. The bytes are
// shared by many media files and are passed through varied() for each counted item.
struct Template {
    std::string data;
    int width = 0;
    int height = 0;
};

// The helper programs come from the system's own folders, never from the
// caller's PATH: tests run the simulator with PATH pointed at an empty
// folder so that the application under test finds no real phone tools.
std::string systemProgram(const std::string& name) {
    static const char* const kDirs[] = {"/usr/local/sbin", "/usr/local/bin", "/usr/sbin", "/usr/bin", "/sbin", "/bin"};
    // The first folder with an executable of that name wins, so a program in /usr/local/bin is
    // preferred to one in /usr/bin. An empty result means none was found.
    for (const char* dir : kDirs) {
        std::string path = std::string(dir) + "/" + name;
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return {};
}

// Runs a helper program and waits for it. The first argument is the bare program name, which is
// looked up for execv but stays as the child's argv[0]. The list is taken by value because execv
// wants writable character pointers.
bool runTool(std::vector<std::string> args) {
    const std::string program = systemProgram(args.front());
    if (program.empty()) {
        std::fprintf(stderr, "phone-sim: %s not found in the system's program folders\n", args.front().c_str());
        return false;
    }
    // The pointers lead into the strings of args, so args must not change between here and the
    // exec. execv finds the end of the list by the closing null.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Empties the stdio buffers before the fork, so the child does not start with a copy of text
    // still waiting to be printed.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    // The child's output is discarded because callers read the UDID from this program's stdout. If
    // execv returns, _exit ends the child without running the parent's exit handlers or flushing
    // its buffers, and 127 shows up as a failure below.
    if (pid == 0) {
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait while the child is still running, so the wait is repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A colour gradient picture; the variant rotates the colour channels.
VipsImage* makePicture(const VipsLib& V, int w, int h, int variant) {
    // All handles start as null so that the clean-up loop can skip images that were not made. The
    // caller owns the returned image and has to unref it.
    VipsImage* xy = nullptr;
    VipsImage* scaled = nullptr;
    VipsImage* flat = nullptr;
    VipsImage* third = nullptr;
    VipsImage* rgb = nullptr;
    VipsImage* u8 = nullptr;
    VipsImage* out = nullptr;
    // Scales the pixel position to the range of a byte: at a width of 256 the last column, 255,
    // becomes 255 * 255 / 256, about 254.
    double a[2] = {255.0 / w, 255.0 / h};
    double b[2] = {0, 0};
    // Gives a two-band image holding each pixel's x in band 0 and its y in band 1; linear then
    // scales each band with its own factor.
    V.xyz(&xy, w, h, nullptr);
    V.linear(xy, &scaled, a, b, 2, nullptr);
    V.black(&flat, w, h, nullptr);
    // A black image plus a constant makes the third channel flat, for example 120 for variant 3.
    V.linear1(flat, &third, 1.0, 40.0 * variant, nullptr);
    VipsImage* bands[3];
    VipsImage* x = nullptr;
    VipsImage* y = nullptr;
    V.extractBand(scaled, &x, 0, nullptr);
    V.extractBand(scaled, &y, 1, nullptr);
    // Variants 1 and 4 both give r = 1, so x goes to green, the flat channel to blue and y to red.
    // They still differ, as the flat channel is 40 in one and 160 in the other.
    const int r = variant % 3;
    bands[r] = x;
    bands[(r + 1) % 3] = third;
    bands[(r + 2) % 3] = y;
    V.bandjoin(bands, &rgb, 3, nullptr);
    // The arithmetic above produces floating-point bands, so they are brought back to 8 bits, and
    // then labelled as sRGB so that the savers treat the three bands as colour.
    V.castUchar(rgb, &u8, nullptr);
    V.copy(u8, &out, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
    // libvips keeps its own references to the inputs of an image, so out stays usable after these
    // handles are given up.
    for (VipsImage* im : {xy, scaled, flat, third, x, y, rgb, u8})
        if (im)
            V.unref(im);
    return out;
}

// Encodes the image in memory and returns the bytes, or an empty string when the saver fails. Any
// format other than "jpeg" is written as PNG. The buffer belongs to libvips, so it is copied and
// then released with the library's own function.
std::string saveBuffer(const VipsLib& V, VipsImage* im, const char* format) {
    void* buf = nullptr;
    size_t len = 0;
    int rc;
    if (!std::strcmp(format, "jpeg"))
        rc = V.jpegsaveBuffer(im, &buf, &len, "Q", 80, nullptr);
    else
        rc = V.pngsaveBuffer(im, &buf, &len, nullptr);
    std::string out;
    if (rc == 0)
        out.assign(static_cast<const char*>(buf), len);
    V.free(buf);
    return out;
}

// Supplies template files from three levels: the map in memory, the cache folder on disk, and
// finally creation. The disk level is what lets later runs skip the encoders. A template that
// cannot be made ends the program, so callers always receive usable data from get.
class Templates {
public:
    Templates(fs::path cache, int width, int height) : m_cache(std::move(cache)), m_w(width), m_h(height) {
        std::error_code ec;
        fs::create_directories(m_cache, ec);
    }

    const Template& get(const std::string& type, int variant) {
        // Variants wrap around, so with six of them 7 shares the entry "jpg1". The size is missing
        // from this key because one object serves a single size; on disk, where sizes mix, it is
        // part of the name, as in "v1-jpg1-256x192.jpg".
        const std::string key = type + std::to_string(variant % kVariants);
        auto it = m_loaded.find(key);
        if (it != m_loaded.end())
            return it->second;
        Template t;
        t.width = m_w;
        t.height = m_h;
        // The version tag changes whenever the way templates are made does.
        const fs::path file = m_cache / ("v1-" + key + "-" + std::to_string(m_w) + "x" + std::to_string(m_h) + "." + type);
        // An empty cached file counts as missing and is made again.
        if (auto cached = readFile(file); cached && !cached->empty()) {
            t.data = *cached;
        } else {
            t.data = create(type, variant % kVariants, file);
            // Only a result with content is stored, so a failed attempt leaves nothing behind that
            // a later run would pick up.
            if (!t.data.empty())
                writeFile(file, t.data);
        }
        if (t.data.empty()) {
            std::fprintf(stderr, "phone-sim: could not make a %s template\n", type.c_str());
            std::exit(1);
        }
        // A std::map does not move its entries when others are added, so the returned reference
        // holds as long as this object. makePhone relies on that when it hands out thumbnail data
        // by reference.
        return m_loaded.emplace(key, std::move(t)).first->second;
    }

private:
    // Tools write to a name of this process's own, so that makes running side
    // by side never read each other's half-written output; the caller then
    // stores the bytes under the shared name atomically.
    std::string create(const std::string& type, int variant, const fs::path& shared) {
        // The name stays in the cache folder and keeps its extension at the end, while the "tmp-"
        // prefix keeps it from matching any name that get looks for.
        const fs::path file = shared.parent_path() / ("tmp-" + std::to_string(::getpid()) + "-" + shared.filename().string());
        std::string data = createAt(type, variant, file);
        std::error_code ec;
        // The JPEG and PNG types never write this file, and the error code makes its absence
        // harmless.
        fs::remove(file, ec);
        return data;
    }

    // Pictures and thumbnails are encoded in memory and do not touch the given path. HEIC and
    // video come from outside programs, which write to that path, and are read back. An output
    // that cannot be read becomes an empty string, which get treats as failure.
    std::string createAt(const std::string& type, int variant, const fs::path& file) {
        if (type == "jpg" || type == "png" || type == "thumb") {
            const VipsLib& V = vips();
            const int w = type == "thumb" ? std::max(1, m_w / 2) : m_w;
            const int h = type == "thumb" ? std::max(1, m_h / 2) : m_h;
            VipsImage* im = makePicture(V, w, h, variant);
            std::string data = saveBuffer(V, im, type == "png" ? "png" : "jpeg");
            V.unref(im);
            return data;
        }
        if (type == "heic") {
            const VipsLib& V = vips();
            VipsImage* im = makePicture(V, m_w, m_h, variant);
            // heif-enc takes a picture file as input, so the image goes through a lossless PNG
            // next to the output, removed again after the run.
            const fs::path png = file.string() + ".src.png";
            writeFile(png, saveBuffer(V, im, "png"));
            V.unref(im);
            // An embedded thumbnail, as a phone writes one into every HEIC.
            // heif-enc refuses a thumbnail that is not smaller than the picture.
            const int thumb = std::min(96, std::max(m_w, m_h) / 2);
            // The thumbnail is at most 96 and at most half the longer side: a 256x192 picture gets
            // 96, a 100x80 picture gets 50.
            runTool({"heif-enc", "-q", "60", "-t", std::to_string(thumb), "-o", file.string(), png.string()});
            fs::remove(png);
            return readFile(file).value_or("");
        }
        // Videos: a one-second test picture at half size, H.264 in a
        // QuickTime or MP4 box.
        const std::string size = std::to_string(m_w / 4 * 2) + "x" + std::to_string(m_h / 4 * 2);
        // Videos have only two different contents, chosen by whether the variant is odd; the tag
        // added by varied() tells the files apart.
        const std::string pattern = variant % 2 ? "testsrc2" : "testsrc";
        // -nostdin keeps ffmpeg from reading the caller's input, and -y lets it overwrite a
        // leftover file without asking. The duration of one second has to match the 1.0 that
        // makePhone records for videos.
        runTool({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                 pattern + "=size=" + size + ":rate=10:duration=1", "-pix_fmt", "yuv420p", "-c:v", "libx264",
                 "-preset", "ultrafast", "-crf", "35", "-f", type == "mp4" ? "mp4" : "mov", file.string()});
        return readFile(file).value_or("");
    }

    // Asks for libvips only when a picture really has to be drawn, so a run that finds its
    // templates in the cache does not load it through this class.
    static const VipsLib& vips() {
        const VipsLib* lib = VipsLib::get();
        if (!lib)
            std::exit(1);
        return *lib;
    }

    fs::path m_cache;
    int m_w, m_h;
    std::map<std::string, Template> m_loaded;
};

// Makes a file's bytes unique without breaking the format: a comment
// segment after a JPEG's start marker, a "free" box at the end of an
// ISO media file (HEIC, MOV, MP4), a text chunk before a PNG's end.
std::string varied(const std::string& base, const std::string& type, const std::string& tag) {
    if (type == "jpg" || type == "thumb") {
        // A JPEG segment's length counts its own two bytes but not the marker, high byte first: a
        // tag of 25 bytes gives 27, stored as 00 1B. The tag must therefore stay below 65,534
        // bytes.
        const uint16_t len = static_cast<uint16_t>(tag.size() + 2);
        std::string seg = "\xFF\xFE";
        seg += static_cast<char>(len >> 8);
        seg += static_cast<char>(len & 0xFF);
        seg += tag;
        // The first two bytes are the start marker, which must remain first, so the comment goes
        // right behind it.
        return base.substr(0, 2) + seg + base.substr(2);
    }
    if (type == "png") {
        // A tEXt chunk needs a CRC; an unknown ancillary chunk is skipped by
        // decoders, but a wrong CRC is not. Compute it.
        std::string body = "tEXtComment";
        // The zero byte separates the keyword "Comment" from the text, as a tEXt chunk requires.
        body += '\0';
        body += tag;
        // The checksum covers the chunk's type and data but not its length field. It starts with
        // all bits set and is inverted at the end, as PNG's CRC-32 demands.
        uint32_t crc = 0xFFFFFFFFu;
        for (unsigned char ch : body) {
            crc ^= ch;
            // Handles one bit per round. The subtraction gives all ones when the lowest bit is set
            // and zero otherwise, so the polynomial is applied without a branch.
            for (int k = 0; k < 8; k++)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        crc ^= 0xFFFFFFFFu;
        // The stored length leaves out the four letters of the type: a 25-byte tag makes a body of
        // 4 + 7 + 1 + 25 = 37 bytes and a length of 33.
        const uint32_t n = static_cast<uint32_t>(body.size() - 4);
        std::string chunk;
        for (int s = 24; s >= 0; s -= 8)
            chunk += static_cast<char>((n >> s) & 0xFF);
        chunk += body;
        for (int s = 24; s >= 0; s -= 8)
            chunk += static_cast<char>((crc >> s) & 0xFF);
        // The closing IEND chunk carries no data and takes 12 bytes: length, type and checksum of
        // 4 each. The new chunk has to stand before it, because IEND must be last.
        const size_t iend = base.size() >= 12 ? base.size() - 12 : base.size();
        return base.substr(0, iend) + chunk + base.substr(iend);
    }
    // A box size includes its own 8-byte header, so a 25-byte tag gives 33. Appending at the end
    // moves none of the earlier bytes, so offsets stored inside the file still point to the right
    // places.
    const uint32_t n = static_cast<uint32_t>(tag.size() + 8);
    std::string box;
    for (int s = 24; s >= 0; s -= 8)
        box += static_cast<char>((n >> s) & 0xFF);
    box += "free";
    box += tag;
    return base + box;
}

// Creates or replaces one media file and dates it with the capture time. On a failed write it
// returns false and leaves the partial file behind.
bool writeMedia(const fs::path& path, const std::string& data, int64_t unixTime) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t off = 0;
    // write may take fewer bytes than offered, so the loop carries on from where it stopped. Empty
    // data skips the loop and leaves a file of zero bytes, which "empty.JPG" in writeOdd uses.
    while (off < data.size()) {
        const ssize_t n = ::write(fd, data.data() + off, data.size() - off);
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        off += static_cast<size_t>(n);
    }
    // Access and modification time both get the capture time. They are set after the last write,
    // which would otherwise move the modification time to now.
    const timespec times[2] = {{static_cast<time_t>(unixTime), 0}, {static_cast<time_t>(unixTime), 0}};
    ::futimens(fd, times);
    ::close(fd);
    return true;
}

// Derives the type name that Templates::get and varied() expect from a record's extension:
// "IMG_0001.HEIC" gives "heic". Both spellings of the JPEG extension share one template.
std::string typeOf(const MediaRecord& r) {
    std::string ext = r.name.substr(r.name.rfind('.') + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == "jpeg")
        ext = "jpg";
    return ext;
}

// The identifier becomes a folder name under the root, so slashes and dots are refused and it
// cannot lead elsewhere. The lambda takes unsigned char because isalnum is undefined for negative
// values.
bool validUdid(const std::string& u) {
    if (u.empty() || u.size() > 64)
        return false;
    return std::all_of(u.begin(), u.end(), [](unsigned char c) { return std::isalnum(c) || c == '-'; });
}

// Stores the phone's properties as ready-made text, one file per group. The name, product,
// version, battery level and identifier come from the options; the remaining values are fixed and
// equal for every phone.
void writeInfo(const Phone& phone, const MakeOptions& o) {
    const fs::path dir = phone.dir() / "info";
    fs::create_directories(dir);
    const std::string& u = phone.udid();
    writeFile(dir / "root.txt",
              "ActivationState: Activated\n"
              "BasebandVersion: 3.50.04\n"
              "BluetoothAddress: 8c:86:1e:4a:2b:11\n"
              "BuildVersion: 21F90\n"
              "CPUArchitecture: arm64e\n"
              "DeviceClass: iPhone\n"
              "DeviceColor: 1\n"
              "DeviceName: " + o.name + "\n"
              "FirmwareVersion: iBoot-10151.122.1\n"
              "HardwareModel: D17AP\n"
              "HardwarePlatform: t8110\n"
              "HostAttached: true\n"
              "ModelNumber: MLPF3\n"
              "NonVolatileRAM: \n"
              " auto-boot: dHJ1ZQ==\n"
              " backlight-level: MTUyNw==\n"
              "PasswordProtected: true\n"
              "ProductName: iPhone OS\n"
              "ProductType: " + o.product + "\n"
              "ProductVersion: " + o.ios + "\n"
              "SerialNumber: F2LZK0QXN72J\n"
              "SupportedDeviceFamilies[1]: \n"
              " 0: 1\n"
              "TimeZone: Asia/Tehran\n"
              "UniqueDeviceID: " + u + "\n"
              "WiFiAddress: 8c:86:1e:4a:2b:10\n");
    writeFile(dir / "com.apple.disk_usage.txt",
              "AmountDataAvailable: 54829301760\n"
              "AmountDataReserved: 1073741824\n"
              "CalculateDiskUsage: OkilyDokily\n"
              "NANDInfo: AAAAAA==\n"
              "TotalDataAvailable: 54829301760\n"
              "TotalDataCapacity: 110157316096\n"
              "TotalDiskCapacity: 128000000000\n"
              "TotalSystemAvailable: 0\n"
              "TotalSystemCapacity: 17842683904\n");
    writeFile(dir / "com.apple.mobile.battery.txt",
              "BatteryCurrentCapacity: " + std::to_string(o.battery) + "\n"
              "BatteryIsCharging: true\n"
              "ExternalChargeCapable: true\n"
              "ExternalConnected: true\n"
              "FullyCharged: false\n"
              "GasGaugeCapability: true\n"
              "HasBattery: true\n");
    // The same figures are kept as JSON here and as plain lines in the next file. The free space
    // also matches AmountDataAvailable in the disk usage file, so a change belongs in all three.
    writeFile(dir / "afc_devinfo.json",
              "{\n  \"Model\": \"" + o.product + "\",\n  \"FSTotalBytes\": 127989493760,\n"
              "  \"FSFreeBytes\": 54829301760,\n  \"FSBlockSize\": 4096\n}\n");
    writeFile(dir / "afc_devinfo.txt",
              "Model: " + o.product + "\nFSTotalBytes: 127989493760\nFSFreeBytes: 54829301760\nFSBlockSize: 4096\n");
}

// Extra entries for "--odd": names and files a real camera roll (or a
// hostile phone) can hold besides the counted media.
void writeOdd(const fs::path& dcim, Templates& tpl, int64_t when) {
    // These files are not added to the records, so the photos database knows nothing of them. They
    // use the template bytes unvaried, which makes the JPEGs among them identical in content.
    const fs::path apple = dcim / "100APPLE";
    fs::create_directories(apple);
    const std::string jpg = tpl.get("jpg", 1).data;
    const std::string mov = tpl.get("mov", 0).data;
    const std::string png = tpl.get("png", 2).data;
    const std::string heic = tpl.get("heic", 0).data;
    // Holds pointers to the strings above instead of copies, so those strings must outlive the
    // table.
    struct OddFile {
        const char* name;
        const std::string* data;
    };
    const std::string text = "not media\n";
    const std::string empty;
    // Some entries only mean something together: IMG_9001 exists as JPG, HEIC and a lower-case
    // mov, and IMG_9002 differs only in the case of its extension, which takes a case-sensitive
    // file system to keep apart. Names with shell characters go straight to open, so no shell
    // interprets them here.
    const OddFile files[] = {
        {".hidden.JPG", &jpg},
        {"._IMG_9001.JPG", &text},
        {".DS_Store", &text},
        {"IMG_9001.JPG", &jpg},
        {"IMG_9001.HEIC", &heic},
        {"img_9001.mov", &mov},
        {"IMG_9002.jpg", &jpg},
        {"IMG_9002.JPG", &jpg},
        {"IMG_9003.MP4", &mov},
        {"IMG_9003.JPG", &jpg},
        {"IMG_9004.jpeg", &jpg},
        {"IMG_9005.Png", &png},
        {"IMG_9006.AAE", &text},
        {"notes.txt", &text},
        {"README", &text},
        {"My Photo (1).JPG", &jpg},
        {"  leading spaces.JPG", &jpg},
        {"trailing space .JPG", &jpg},
        {"-rf.JPG", &jpg},
        {"$(touch pwned).JPG", &jpg},
        {"a;b|c&d.JPG", &jpg},
        {"back\\slash.JPG", &jpg},
        {"quote'\"mark.JPG", &jpg},
        {"\xD8\xB9\xDA\xA9\xD8\xB3.JPG", &jpg},  // Persian for "photo"
        {"tab\tname.JPG", &jpg},
        {"..double-dot.JPG", &jpg},
        {"empty.JPG", &empty},
    };
    for (const auto& f : files)
        writeMedia(apple / f.name, *f.data, when);
    // A live pair split across folders never pairs; an empty folder and a
    // folder that is not a camera folder.
    fs::create_directories(dcim / "101APPLE");
    writeMedia(dcim / "101APPLE" / "IMG_9007.JPG", jpg, when);
    fs::create_directories(dcim / "102APPLE");
    writeMedia(dcim / "102APPLE" / "IMG_9007.MOV", mov, when);
    fs::create_directories(dcim / "103APPLE");
    fs::create_directories(dcim / ".MISC");
    writeMedia(dcim / ".MISC" / "Info.plist", text, when);
    fs::create_directories(dcim / "Camera Uploads");
    writeMedia(dcim / "Camera Uploads" / "IMG_9008.JPG", jpg, when);
}

// Templates are derived data shared by every root: $PHONE_SIM_CACHE, else
// the user's cache folder, else a hidden folder inside the root.
fs::path templateCache(const fs::path& root) {
    std::error_code ec;
    std::vector<fs::path> candidates;
    if (const char* env = std::getenv("PHONE_SIM_CACHE"); env && *env)
        candidates.emplace_back(env);
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg)
        candidates.push_back(fs::path(xdg) / "corvane" / "phone-sim");
    else if (const char* home = std::getenv("HOME"); home && *home)
        candidates.push_back(fs::path(home) / ".cache" / "corvane" / "phone-sim");
    // The first folder that can be created and written to wins, so an unusable choice falls
    // through to the next. HOME is considered only when XDG_CACHE_HOME is unset or empty.
    for (const auto& c : candidates) {
        fs::create_directories(c, ec);
        if (!ec && ::access(c.c_str(), W_OK) == 0)
            return c;
    }
    // This folder is not created here; the constructor of Templates does that.
    return root / ".phone-sim-cache";
}

// Builds 9 fixed characters and 16 random hex digits, 25 in all. It draws 16 numbers from the
// shared generator, so a run with --udid, which skips it, gets a different order and different
// dates from the same seed.
std::string makeUdid(std::mt19937_64& rng) {
    static const char* hex = "0123456789ABCDEF";
    std::string u = "00008110-";
    for (int i = 0; i < 16; i++)
        u += hex[rng() % 16];
    return u;
}

}  // namespace

// Builds the phone in a fixed order: identity, state files, info, media, database and finally the
// "seq" file that marks it as complete. Returns 0 on success, 2 for an invalid identifier and 1
// for other failures it reports. What was already written stays after a failure.
int makePhone(const MakeOptions& o) {
    const fs::path rootDir = o.root;
    std::error_code ec;
    fs::create_directories(rootDir, ec);
    if (ec) {
        std::fprintf(stderr, "phone-sim: cannot create %s: %s\n", rootDir.c_str(), ec.message().c_str());
        return 1;
    }
    const Root root(rootDir);
    // Each new phone gets a number one above the highest in the root, so the first gets 1.
    long long seq = 0;
    for (const auto& p : root.phones())
        seq = std::max(seq, p.getInt("seq", 0));
    ++seq;

    // Mixing in the number makes two phones with the same seed differ: seed 1 starts from 1000004
    // for the first phone and 1000005 for the second. The large factor keeps neighbouring seeds
    // from overlapping.
    std::mt19937_64 rng(o.seed * 1000003ULL + static_cast<uint64_t>(seq));
    std::string udid = o.udid.empty() ? makeUdid(rng) : o.udid;
    // Checked before the identifier becomes part of a path, whether it was given or generated.
    if (!validUdid(udid)) {
        std::fprintf(stderr, "phone-sim: invalid UDID '%s' (letters, digits and '-' only)\n", udid.c_str());
        return 2;
    }
    const fs::path dir = rootDir / udid;
    // Only a finished phone has this file, so a folder left by a failed run can be filled again
    // under the same identifier.
    if (fs::exists(dir / "seq")) {
        std::fprintf(stderr, "phone-sim: phone %s already exists in %s\n", udid.c_str(), rootDir.c_str());
        return 1;
    }
    fs::create_directories(dir);
    Phone phone(dir, udid);
    phone.set("attached", "1");
    phone.set("paired", "1");
    phone.set("trust", "trusted");
    phone.set("locked", "0");
    phone.set("encryption", "off");
    phone.set("name", o.name);
    writeInfo(phone, o);

    const fs::path media = phone.media();
    const fs::path dcim = media / "DCIM";
    for (const char* d : {"DCIM", "PhotoData", "Books", "Downloads", "Purchases", "Recordings", "iTunes_Control"})
        fs::create_directories(media / d);

    Templates tpl(templateCache(rootDir), o.width, o.height);

    // The camera roll in capture order: one slot per counted item.
    enum Slot { Jpg, Png, Heic, Mov, Mp4, Live };
    std::vector<Slot> slots;
    // The special formats are shares of the totals and cannot exceed them: 10 photos with 8 HEIC
    // and 5 PNG give 8 HEIC, 2 PNG and no JPG.
    const int heic = std::min(o.heic, o.photos);
    const int png = std::min(o.png, o.photos - heic);
    const int mp4 = std::min(o.mp4, o.videos);
    slots.insert(slots.end(), heic, Heic);
    slots.insert(slots.end(), png, Png);
    slots.insert(slots.end(), o.photos - heic - png, Jpg);
    slots.insert(slots.end(), mp4, Mp4);
    slots.insert(slots.end(), o.videos - mp4, Mov);
    slots.insert(slots.end(), o.live, Live);
    std::shuffle(slots.begin(), slots.end(), rng);

    const int folders = std::max(1, o.folders);
    // Rounds up so that the items fit the folders: 10 items in 3 folders give (10 + 2) / 3 = 4, so
    // the folders hold 4, 4 and 2.
    const size_t perFolder = (slots.size() + folders - 1) / folders;
    int64_t when = o.startTime;
    std::vector<MediaRecord> records;
    // A live slot becomes two records, hence the extra room.
    records.reserve(slots.size() + o.live);
    for (size_t i = 0; i < slots.size(); i++) {
        const size_t folderIndex = perFolder ? i / perFolder : 0;
        const std::string folder = "DCIM/" + std::to_string(100 + folderIndex) + "APPLE";
        char base[16];
        // The number runs on across folders and restarts after 9999: index 9998 gives IMG_9999 and
        // index 9999 gives IMG_0001.
        std::snprintf(base, sizeof base, "IMG_%04d", static_cast<int>(i % 9999) + 1);
        // Each item is at least a minute and less than 36 hours and a minute later than the one
        // before, so the records come out in time order.
        when += 60 + static_cast<int64_t>(rng() % (36 * 3600));
        MediaRecord r;
        r.folder = folder;
        r.unixTime = when;
        r.variant = static_cast<int>(rng() % kVariants);
        switch (slots[i]) {
        case Jpg: r.name = std::string(base) + ".JPG"; r.uti = "public.jpeg"; break;
        case Png: r.name = std::string(base) + ".PNG"; r.uti = "public.png"; break;
        case Heic: r.name = std::string(base) + ".HEIC"; r.uti = "public.heic"; break;
        case Mov:
            r.name = std::string(base) + ".MOV"; r.uti = "com.apple.quicktime-movie";
            r.kind = MediaKind::Video; r.duration = 1.0; break;
        case Mp4:
            r.name = std::string(base) + ".MP4"; r.uti = "public.mpeg-4";
            r.kind = MediaKind::Video; r.duration = 1.0; break;
        case Live: {
            r.name = std::string(base) + ".JPG"; r.uti = "public.jpeg"; r.kind = MediaKind::LiveStill;
            // Copied after the still is filled in, so both halves share folder, time, variant and
            // base name, which is what makes them a pair.
            MediaRecord v = r;
            v.name = std::string(base) + ".MOV";
            v.uti = "com.apple.quicktime-movie";
            v.kind = MediaKind::LiveVideo;
            v.duration = 1.0;
            records.push_back(r);
            records.push_back(v);
            // Both records are already stored, so this goes on to the next slot and skips the
            // shared push_back below.
            continue;
        }
        }
        records.push_back(r);
    }

    std::string lastFolder;
    for (auto& r : records) {
        // Records of one folder follow each other, so comparing with the last name is enough to
        // create each folder once.
        if (!o.noMedia && r.folder != lastFolder) {
            fs::create_directories(media / r.folder);
            lastFolder = r.folder;
        }
        const std::string type = typeOf(r);
        const Template& t = tpl.get(type, r.variant);
        r.width = t.width;
        r.height = t.height;
        // The tag is the phone's identifier plus the file's path. The bytes are built even with
        // --no-media, because the size recorded for the database comes from them.
        const std::string data = varied(t.data, type, udid + "/" + r.folder + "/" + r.name);
        r.size = static_cast<int64_t>(data.size());
        if (!o.noMedia && !writeMedia(media / r.folder / r.name, data, r.unixTime)) {
            std::fprintf(stderr, "phone-sim: cannot write %s\n", (media / r.folder / r.name).c_str());
            return 1;
        }
    }
    if (o.odd)
        writeOdd(dcim, tpl, o.startTime);

    if (o.db.enabled) {
        // The explicit return type hands out a reference to the stored template; without it every
        // call would copy the bytes. A thumbnail template is made only when it is first asked for.
        auto thumbFor = [&tpl](int variant) -> const std::string& { return tpl.get("thumb", variant).data; };
        std::string err = writePhotosDatabase(media, records, o.db, thumbFor);
        if (!err.empty()) {
            std::fprintf(stderr, "phone-sim: %s\n", err.c_str());
            return 1;
        }
    }

    // Written last on purpose: its presence makes a later run with the same identifier stop with
    // "already exists".
    phone.set("seq", std::to_string(seq));
    // The identifier is all that stdout receives, so a script can capture it; messages go to
    // stderr.
    std::printf("%s\n", udid.c_str());
    return 0;
}

}  // namespace phonesim
