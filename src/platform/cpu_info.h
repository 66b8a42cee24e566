// Processor identification and the operating-system version record.
#pragma once

#include <cstdint>

namespace qelm {

// Vendor codes: "GenuineIntel" 1, "AuthenticAMD" 2, "CyrixInstead" 3,
// "CentaurHauls" 4, "RiseRiseRise" 5, any other 0.
int DetectCpu();              // whether the identification instruction exists
int GetCpuVendor();
uint32_t GetCpuSignature();
uint32_t GetCpuFeatures();    // feature word of function 1 (EDX); 0 without it
uint32_t GetCpuClock();       // Hz: the time-stamp counter's advance over 1000 ms, low 32 bits
inline bool CpuHasMmx() { return (DetectCpu() && (GetCpuFeatures() & (1u << 23))) != 0; }

// Vendor code of a 12-character vendor string.
int VendorCode(const char* vendor12);

struct OsVersion {
  uint32_t platform_id;  // 2: the NT line, which is what the titles' platform reports for every modern system
  uint32_t major;
  uint32_t minor;
  uint32_t build;
};
// Filled once: on Linux the kernel release ("6.1.0" gives 6, 1, 0).
const OsVersion& GetOsVersion();

}  // namespace qelm
