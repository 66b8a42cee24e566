// Libraries that only some titles use (the video player, the synthesiser,
// the interface font's renderer) are opened with the dynamic loader on
// first use instead of being linked, so that a title that never needs one
// starts without loading it and its dependencies. Each is described by a
// table of its functions: one slot per function, typed from the library's
// own header, filled in once when the library is opened.
#pragma once

#include <mutex>
#include <string>

namespace qelm {

// Opens the shared library `name` (searched for as the dynamic loader does);
// null when it cannot be opened. A library once opened stays loaded.
void* OpenSharedLibrary(const char* name);
// The address of `symbol` in `library`, or null.
void* FindLibrarySymbol(void* library, const char* symbol);

template <typename Function>
bool BindLibraryFunction(void* library, const char* symbol, Function*& slot) {
  slot = reinterpret_cast<Function*>(FindLibrarySymbol(library, symbol));
  return slot != nullptr;
}

// A function table `Name`: one slot per function of the list (a macro
// that applies its argument to each function's name), each typed from the
// library's header, and BindAll, which fills in every slot from a library
// (false when one is missing).
#define QELM_LIBRARY_SLOT(f) decltype(&::f) f = nullptr;
#define QELM_LIBRARY_BIND(f) bound = ::qelm::BindLibraryFunction(library, #f, f) && bound;
#define QELM_LIBRARY_TABLE(Name, FUNCTIONS) \
  struct Name {                             \
    FUNCTIONS(QELM_LIBRARY_SLOT)            \
    bool BindAll(void* library) {           \
      bool bound = true;                    \
      FUNCTIONS(QELM_LIBRARY_BIND)          \
      return bound;                         \
    }                                       \
  }

// The function table `Table` of a library opened on first use. `set_up`,
// when given, runs once on the bound table (false: the library is treated
// as missing). Safe to use from any thread.
template <typename Table>
class LazyLibrary {
 public:
  using SetUp = bool (*)(const Table& table);
  explicit LazyLibrary(const char* name, SetUp set_up = nullptr) : name_(name), set_up_(set_up) {}

  // The functions, or null when the library is missing or incomplete (the
  // answer is kept: it is looked for once).
  const Table* Get() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!tried_) {
      tried_ = true;
      // Bound aside, so that a failed search leaves the functions of a
      // library found before as they were for their holders.
      Table table{};
      void* library = OpenSharedLibrary(name_.c_str());
      if (library && table.BindAll(library) && (!set_up_ || set_up_(table))) {
        table_ = table;
        ready_ = &table_;
      }
    }
    return ready_;
  }

  // The next Get looks for the library under `name` (tests point this at a
  // library that does not exist).
  void UseName(const char* name) {
    std::lock_guard<std::mutex> guard(lock_);
    name_ = name;
    tried_ = false;
    ready_ = nullptr;
  }

 private:
  std::mutex lock_;
  std::string name_;
  SetUp set_up_;
  bool tried_ = false;
  Table table_{};
  const Table* ready_ = nullptr;
};

}  // namespace qelm
