/* The record a plug-in receives for WM_HOST_INFO, and how a plug-in sends
   that message. This header is also the plug-ins' own header: it is plain C.

   A plug-in asks for the record by sending WM_HOST_INFO (WM_USER + 200) with
   the address of its record in wParam. On Linux the plug-in gets the sending
   function from the host: when a module is loaded with dll_load and exports
   QelmPluginAttach, the host calls it once with the function to send host
   messages through.

   Addresses in the record and all addresses that scripts pass to plug-in
   functions are script addresses; memory_base + address is the host pointer
   to them. */
#ifndef QELM_HOST_HOST_INFO_H
#define QELM_HOST_HOST_INFO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QELM_WM_USER 0x400u
#define QELM_WM_HOST_INFO (QELM_WM_USER + 200u)

typedef struct QelmHostInfo {
  uint32_t stop_flag;    /* script address of the int GlobalStopFlag */
  uint32_t active_flag;  /* script address of the int AppActiveFlag */
  uint32_t instance;     /* instance handle of the process */
  uint32_t window;       /* main window handle */
  int32_t width;         /* "Width" */
  int32_t height;        /* "Height" */
  int32_t depth;         /* "Depth" */
  uint32_t reserved;     /* 0 */
  uint64_t memory_base;  /* host address of script address 0 */
} QelmHostInfo;

/* Sends a host message to the main window and returns its answer. */
typedef uintptr_t (*QelmSendMessageFn)(uint32_t message, uintptr_t wparam, uintptr_t lparam);
/* The optional export a plug-in provides to receive the sending function. */
typedef void (*QelmPluginAttachFn)(QelmSendMessageFn send);
#define QELM_PLUGIN_ATTACH_NAME "QelmPluginAttach"

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include "core/host_messages.h"

namespace qelm {

using HostInfo = QelmHostInfo;
static_assert(sizeof(HostInfo) == 40);
static_assert(QELM_WM_HOST_INFO == kWmHostInfo && QELM_WM_USER == kWmUser);

// Fills a plug-in's record from the process's flags, handles, configuration
// and script memory (the gateway's FillHostInfo writes the first seven words
// of it to script memory).
void FillPluginHostInfo(HostInfo& info);

// The function plug-ins send host messages through. WM_HOST_INFO fills the
// record at wparam (a host address in the plug-in; nothing for 0) and answers
// 0; every other message goes to the main window like a script's request.
uintptr_t SendHostMessage(uint32_t message, uintptr_t wparam, uintptr_t lparam);

}  // namespace qelm
#endif

#endif
