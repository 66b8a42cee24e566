// The one blitter object of the process and its holder.
#include <new>
#include <typeinfo>

#include "core/config.h"
#include "graphics/blitter_objects.h"
#include "platform/cpu_info.h"

namespace qelm {

CDxBlt0 BlitterHolder;

void CDxBltMMX::Delete(CDxBltMMX* blitter) {
  if (!blitter) return;
  if (typeid(*blitter) == typeid(CDxBltASM)) {
    delete static_cast<CDxBltASM*>(blitter);
    return;
  }
  // The object is exactly a CDxBltMMX: the class has no destructor slot.
  blitter->CDxBltMMX::~CDxBltMMX();
  ::operator delete(blitter);
}

CDxBlt0::~CDxBlt0() {
  CDxBltMMX::Delete(blitter);
  blitter = nullptr;
}

void ChooseBlitter() {
  FreeBlitter();
  if (CpuHasMmx()) BlitterHolder.blitter = new (std::nothrow) CDxBltMMX;
  else BlitterHolder.blitter = new (std::nothrow) CDxBltASM;
}

void FreeBlitter() {
  CDxBltMMX::Delete(BlitterHolder.blitter);
  BlitterHolder.blitter = nullptr;
}

CDxBltMMX* ActiveBlitter() { return Config().mmx ? BlitterHolder.blitter : nullptr; }

}  // namespace qelm
