/*
 * Shares the usage texts; extern lets the const pointers link across files.
 */
#pragma once

namespace phonesim {

extern const char* const kUsage_idevice_id;
extern const char* const kUsage_ideviceinfo;
extern const char* const kUsage_idevicepair;
extern const char* const kUsage_idevicebackup2;

}  // namespace phonesim
