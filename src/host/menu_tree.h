// The script menus' tree: 64 nodes, node 0 the root (id 0), nodes 1..63 the
// items. Links are node numbers; 0 means none (the root is never a child or
// a sibling). The tree is process-wide and survives restarts. Its functions
// run under the builtin lock.
#pragma once

#include <cstdint>

#include "host/menu_model.h"

namespace qelm {

inline constexpr int kMenuNodeCount = 64;
inline constexpr int kMenuTextBytes = 64;  // at most 63 characters and a zero

struct MenuNode {
  int32_t used;
  MenuHandle menu;   // the built menu that holds the item (0 before a build)
  int32_t id;
  int32_t group;     // radio group, 0 for none
  char text[kMenuTextBytes];
  int32_t next;      // next sibling
  int32_t child;     // first child
};

MenuNode* MenuTree();  // the 64 nodes

int ClearMenuTree();
// Depth first from `start`: the node, its children, then its following
// siblings. -1 when no node has the id.
int FindMenuNode(int start, int32_t id);
// text: Shift-JIS, cut to 63 bytes (null: fails).
int AddMenuNode(int32_t parent_id, int32_t id, const char* text, int32_t group);
int DeleteMenuNode(int32_t id);
// Builds the platform menu of the sibling list starting at `first` (0: an
// empty menu) and records it in each node.
MenuHandle BuildMenu(int first);
MenuHandle BuildMenuBar();
int EnableMenuNode(int32_t id, int32_t enable);
int CheckMenuNode(int32_t id, int32_t check);
int SelectMenuRadio(int32_t id);

}  // namespace qelm
