// Usage texts of the Debian 12 libimobiledevice tools (1.3.0), printed by the
// simulated tools where the real ones print them.
#include "usage_texts.h"

namespace phonesim {

// A const pointer at namespace scope is private to its source file by default; the extern
// declaration in the included header is what lets the tools link to it. The raw string keeps line
// breaks and spacing as typed, including the double space before "will". It starts right after the
// parenthesis and ends with a newline, so fputs prints it exactly, while puts would add an empty
// line.
const char* const kUsage_idevice_id = R"usage(Usage: idevice_id [OPTIONS] [UDID]

List attached devices or print device name of given device.

  If UDID is given, the name of the connected device with that UDID  will be retrieved.

OPTIONS:
  -l, --list      list UDIDs of all devices attached via USB
  -n, --network   list UDIDs of all devices available via network
  -d, --debug     enable communication debugging
  -h, --help      prints usage information
  -v, --version   prints version information

Homepage:    <https://libimobiledevice.org>
Bug Reports: <https://github.com/libimobiledevice/libimobiledevice/issues>
)usage";

// The known domains repeat kKnownDomains name for name and in the same order, so a change to one
// list needs the same change in the other. The text goes to stdout for -h and to stderr for a bad
// option. The network, debug and xml options are listed because runIdeviceInfo accepts them,
// though there they change nothing in the output.
const char* const kUsage_ideviceinfo = R"usage(Usage: ideviceinfo [OPTIONS]

Show information about a connected device.

OPTIONS:
  -u, --udid UDID    target specific device by UDID
  -n, --network      connect to network device
  -s, --simple       use a simple connection to avoid auto-pairing with the device
  -q, --domain NAME  set domain of query to NAME. Default: None
  -k, --key NAME     only query key specified by NAME. Default: All keys.
  -x, --xml          output information as xml plist instead of key/value pairs
  -h, --help         prints usage information
  -d, --debug        enable communication debugging
  -v, --version      prints version information

Known domains are:

  com.apple.disk_usage
  com.apple.disk_usage.factory
  com.apple.mobile.battery
  com.apple.iqagent
  com.apple.purplebuddy
  com.apple.PurpleBuddy
  com.apple.mobile.chaperone
  com.apple.mobile.third_party_termination
  com.apple.mobile.lockdownd
  com.apple.mobile.lockdown_cache
  com.apple.xcode.developerdomain
  com.apple.international
  com.apple.mobile.data_sync
  com.apple.mobile.tethered_sync
  com.apple.mobile.mobile_application_usage
  com.apple.mobile.backup
  com.apple.mobile.nikita
  com.apple.mobile.restriction
  com.apple.mobile.user_preferences
  com.apple.mobile.sync_data_class
  com.apple.mobile.software_behavior
  com.apple.mobile.iTunes.SQLMusicLibraryPostProcessCommands
  com.apple.mobile.iTunes.accessories
  com.apple.mobile.internal
  com.apple.mobile.wireless_lockdown
  com.apple.fairplay
  com.apple.iTunes
  com.apple.mobile.iTunes.store
  com.apple.mobile.iTunes

Homepage:    <https://libimobiledevice.org>
Bug Reports: <https://github.com/libimobiledevice/libimobiledevice/issues>
)usage";

// The six commands are the ones runIdevicePair compares against, so a new command has to be added
// in both places. This text goes to stdout every time: with exit 0 for -h, and with exit 1 for a
// bad option, a missing command or an unknown one. In the last two cases an ERROR line comes
// before it.
const char* const kUsage_idevicepair = R"usage(Usage: idevicepair [OPTIONS] COMMAND

Manage host pairings with devices and usbmuxd.

Where COMMAND is one of:
  systembuid   print the system buid of the usbmuxd host
  hostid       print the host id for target device
  pair         pair device with this host
  validate     validate if device is paired with this host
  unpair       unpair device with this host
  list         list devices paired with this host

The following OPTIONS are accepted:
  -u, --udid UDID  target specific device by UDID
  -d, --debug      enable communication debugging
  -h, --help       prints usage information
  -v, --version    prints version information

Homepage:    <https://libimobiledevice.org>
Bug Reports: <https://github.com/libimobiledevice/libimobiledevice/issues>
)usage";

// Unlike the other three texts, this one holds tab characters between many names and their
// descriptions. An editor that turns tabs into spaces would change what is printed. Parentheses
// such as "(default: yes)" do not end the literal; only a closing parenthesis followed by usage
// and a quote does.
const char* const kUsage_idevicebackup2 = R"usage(Usage: idevicebackup2 [OPTIONS] CMD [CMDOPTIONS] DIRECTORY

Create or restore backup from the current or specified directory.

CMD:
  backup	create backup for the device
    --full		force full backup from device.
  restore	restore last backup to the device
    --system		restore system files, too.
    --no-reboot		do NOT reboot the device when done (default: yes).
    --copy		create a copy of backup folder before restoring.
    --settings		restore device settings from the backup.
    --remove		remove items which are not being restored
    --skip-apps		do not trigger re-installation of apps after restore
    --password PWD	supply the password of the source backup
  info		show details about last completed backup of device
  list		list files of last completed backup in CSV format
  unback	unpack a completed backup in DIRECTORY/_unback_/
  encryption on|off [PWD]	enable or disable backup encryption
    NOTE: password will be requested in interactive mode if omitted
  changepw [OLD NEW]  change backup password on target device
    NOTE: passwords will be requested in interactive mode if omitted
  cloud on|off	enable or disable cloud use (requires iCloud account)

OPTIONS:
  -u, --udid UDID	target specific device by UDID
  -s, --source UDID	use backup data from device specified by UDID
  -n, --network		connect to network device
  -i, --interactive	request passwords interactively
  -d, --debug		enable communication debugging
  -h, --help		prints usage information
  -v, --version		prints version information

Homepage:    <https://libimobiledevice.org>
Bug Reports: <https://github.com/libimobiledevice/libimobiledevice/issues>
)usage";

}  // namespace phonesim
