// Host objects that scripts hold as opaque handles (streams, file searches,
// plug-in procedures) live in a TokenTable: a script sees a non-zero 32-bit
// token, never a host address. Tokens are never reused while the process
// lives, so a stale or invented token finds nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace qelm {

template <class T>
class TokenTable {
 public:
  // `first` spreads the tokens of different tables apart and keeps them clear
  // of small numbers and of -1, which builtins use as failure values.
  explicit TokenTable(uint32_t first) : next_(first) {}

  uint32_t Add(std::unique_ptr<T> object) {
    uint32_t token = next_++;
    if (token == 0 || token == 0xFFFFFFFFu) token = next_++;
    objects_.emplace(token, std::move(object));
    return token;
  }
  T* Find(uint32_t token) const {
    auto it = objects_.find(token);
    return it == objects_.end() ? nullptr : it->second.get();
  }
  // Removes the object and returns it (nullptr when the token is not live).
  std::unique_ptr<T> Take(uint32_t token) {
    auto it = objects_.find(token);
    if (it == objects_.end()) return nullptr;
    std::unique_ptr<T> object = std::move(it->second);
    objects_.erase(it);
    return object;
  }
  // The token of the first object for which pred holds, or 0.
  template <class Pred>
  uint32_t FindToken(Pred pred) const {
    for (const auto& [token, object] : objects_)
      if (pred(*object)) return token;
    return 0;
  }
  template <class Pred>
  void RemoveIf(Pred pred) {
    for (auto it = objects_.begin(); it != objects_.end();) {
      if (pred(*it->second)) it = objects_.erase(it);
      else ++it;
    }
  }
  void Clear() { objects_.clear(); }
  size_t Size() const { return objects_.size(); }

 private:
  uint32_t next_;
  std::map<uint32_t, std::unique_ptr<T>> objects_;
};

}  // namespace qelm
