/*
 * Identifies the processor by running CPUID on the first request and keeping the results in one
 * static record that the small getters read. Without CPUID the record stays at zero, so the
 * getters and the clock return 0. The clock is measured anew on each call, while the system
 * version is filled once.
 */
#include "platform/cpu_info.h"

#include <sys/utsname.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define QELM_HAVE_CPUID 1
#endif

namespace qelm {

namespace {
struct CpuInfo {
  int has_cpuid = 0;
  int vendor = 0;
  uint32_t signature = 0;
  uint32_t features = 0;
  CpuInfo() {
#ifdef QELM_HAVE_CPUID
    // Every x86-64 processor has the identification instruction.
    unsigned a, b, c, d;
    if (__get_cpuid(0, &a, &b, &c, &d)) {
      has_cpuid = 1;
      char vendor_text[13];
      // The vendor text is spread over EBX, EDX, ECX in that order: "Genu", "ineI", "ntel".
      std::memcpy(vendor_text, &b, 4);
      std::memcpy(vendor_text + 4, &d, 4);
      std::memcpy(vendor_text + 8, &c, 4);
      vendor_text[12] = 0;
      vendor = VendorCode(vendor_text);
      if (__get_cpuid(1, &a, &b, &c, &d)) {
        signature = a;
        features = d;
      }
    }
#endif
  }
};
const CpuInfo& Info() {
  static CpuInfo info;
  return info;
}
}  // namespace

int VendorCode(const char* v) {
  static const char* const kNames[] = {"GenuineIntel", "AuthenticAMD", "CyrixInstead", "CentaurHauls", "RiseRiseRise"};
  for (int i = 0; i < 5; ++i)
    if (std::strcmp(v, kNames[i]) == 0) return i + 1;
  return 0;
}

int DetectCpu() { return Info().has_cpuid; }
int GetCpuVendor() { return Info().vendor; }
uint32_t GetCpuSignature() { return Info().signature; }
uint32_t GetCpuFeatures() { return Info().features; }

uint32_t GetCpuClock() {
#ifdef QELM_HAVE_CPUID
  // Bit 4 says that the time-stamp counter exists.
  if (!DetectCpu() || !(GetCpuFeatures() & (1u << 4))) return 0;
  const unsigned long long start = __rdtsc();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  // Counts wrap at 32 bits: 5,000,000,000 ticks return 705,032,704.
  return static_cast<uint32_t>(__rdtsc() - start);
#else
  return 0;
#endif
}

const OsVersion& GetOsVersion() {
  static const OsVersion version = [] {
    OsVersion v{2, 0, 0, 0};
    utsname u{};
    // Unparsed fields keep 0, so "6.1-rc" gives 6, 1, 0.
    if (uname(&u) == 0) std::sscanf(u.release, "%u.%u.%u", &v.major, &v.minor, &v.build);
    return v;
  }();
  return version;
}

}  // namespace qelm
