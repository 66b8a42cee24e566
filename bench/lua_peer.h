// Lua 5.4 embedded as the peer that script benchmarks are measured against:
// one state per chunk, the chunk compiled once and run as often as asked.
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <string>

namespace qelm::bench {

class LuaChunk {
 public:
  // Compiles `source` (a chunk that returns one integer) in a fresh state.
  explicit LuaChunk(const std::string& source) : state_(luaL_newstate()) {
    luaL_openlibs(state_);
    ok_ = luaL_loadstring(state_, source.c_str()) == LUA_OK;
  }
  ~LuaChunk() { lua_close(state_); }
  LuaChunk(const LuaChunk&) = delete;
  LuaChunk& operator=(const LuaChunk&) = delete;

  bool Compiled() const { return ok_; }

  // Runs the chunk once; its result, or -1 when it failed.
  int64_t Run() {
    lua_pushvalue(state_, -1);
    if (lua_pcall(state_, 0, 1, 0) != LUA_OK) {
      lua_pop(state_, 1);
      return -1;
    }
    const int64_t result = lua_tointeger(state_, -1);
    lua_pop(state_, 1);
    return result;
  }

 private:
  lua_State* state_;
  bool ok_ = false;
};

}  // namespace qelm::bench
