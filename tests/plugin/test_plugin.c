/* A plug-in for the tests of dll_call: functions of 0 to 8 arguments that
   show the order of their arguments in their result, and functions that use
   the host record to reach script memory. */
#include <stdint.h>

#include "vm/host_info.h"

#define EXPORT __attribute__((visibility("default")))

static QelmSendMessageFn host_send;

EXPORT void QelmPluginAttach(QelmSendMessageFn send) { host_send = send; }

/* plug_fN (a1 .. aN) gives the digits a1 a2 .. aN as a decimal number. */
EXPORT uint32_t plug_f0(void) { return 42; }
EXPORT uint32_t plug_f1(uint32_t a) { return a; }
EXPORT uint32_t plug_f2(uint32_t a, uint32_t b) { return a * 10 + b; }
EXPORT uint32_t plug_f3(uint32_t a, uint32_t b, uint32_t c) { return plug_f2(a, b) * 10 + c; }
EXPORT uint32_t plug_f4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return plug_f3(a, b, c) * 10 + d; }
EXPORT uint32_t plug_f5(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
  return plug_f4(a, b, c, d) * 10 + e;
}
EXPORT uint32_t plug_f6(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f) {
  return plug_f5(a, b, c, d, e) * 10 + f;
}
EXPORT uint32_t plug_f7(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f, uint32_t g) {
  return plug_f6(a, b, c, d, e, f) * 10 + g;
}
EXPORT uint32_t plug_f8(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f, uint32_t g,
                        uint32_t h) {
  return plug_f7(a, b, c, d, e, f, g) * 10 + h;
}
EXPORT int32_t plug_negative(int32_t a) { return -a; }

static int host_info(QelmHostInfo* info) {
  if (!host_send) return 0;
  return host_send(QELM_WM_HOST_INFO, (uintptr_t)info, 0) == 0;
}

static uint8_t* script_pointer(const QelmHostInfo* info, uint32_t address) {
  return (uint8_t*)(uintptr_t)info->memory_base + address;
}

/* The stop flag as the host's record lets a plug-in read it. */
EXPORT int32_t plug_stop_flag(void) {
  QelmHostInfo info;
  if (!host_info(&info)) return -1;
  return *(volatile int32_t*)script_pointer(&info, info.stop_flag);
}

EXPORT int32_t plug_width(void) {
  QelmHostInfo info;
  return host_info(&info) ? info.width : -1;
}

/* Adds the bytes of a script buffer and writes their sum after them. */
EXPORT uint32_t plug_sum_bytes(uint32_t address, uint32_t count) {
  QelmHostInfo info;
  if (!host_info(&info)) return 0;
  uint8_t* p = script_pointer(&info, address);
  uint32_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) sum += p[i];
  p[count] = (uint8_t)sum;
  return sum;
}
