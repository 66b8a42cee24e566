/*
 * Keeps the script menus as links between slots of one fixed array and turns them into platform
 * menus. Items are added and deleted by id; a build walks the sibling lists, makes one platform
 * menu per list and records its handle in the nodes. Enabling, checking and radio selection find
 * the node by id and go through that handle, so they act on the menu of the latest build. Walks
 * along links count their steps, so a looped chain still ends.
 */
#include "host/menu_tree.h"

#include <algorithm>
#include <cstring>

namespace qelm {

namespace {
MenuNode g_nodes[kMenuNodeCount];

bool Separator(const MenuNode& n) { return std::strcmp(n.text, "-") == 0; }

// Refuses node 0, so the root cannot be cleared here. Children go first, because clearing the node
// loses the link to them.
void ZeroSubtree(int node, int depth) {
  if (node <= 0 || node >= kMenuNodeCount || depth > kMenuNodeCount) return;
  for (int c = g_nodes[node].child, guard = 0; c > 0 && guard < kMenuNodeCount; ++guard) {
    // Read before the call below, which zeroes c together with its link.
    const int next = g_nodes[c].next;
    ZeroSubtree(c, depth + 1);
    c = next;
  }
  g_nodes[node] = MenuNode{};
}

int FindFrom(int start, int32_t id, int depth) {
  for (int n = start, guard = 0; n >= 0 && n < kMenuNodeCount && guard < kMenuNodeCount; ++guard) {
    if (g_nodes[n].id == id) return n;
    if (g_nodes[n].child > 0 && depth < kMenuNodeCount) {
      const int found = FindFrom(g_nodes[n].child, id, depth + 1);
      if (found >= 0) return found;
    }
    n = g_nodes[n].next;
    // 0 ends a sibling list but is also the root's number: without this break the search would
    // start over at the root.
    if (n == 0) break;
  }
  return -1;
}

// The node whose child list holds `node` and the previous sibling (0: none).
bool FindParent(int node, int& parent, int& previous) {
  for (int p = 0; p < kMenuNodeCount; ++p) {
    if (p > 0 && !g_nodes[p].used) continue;
    int prev = 0;
    for (int c = g_nodes[p].child, guard = 0; c > 0 && guard < kMenuNodeCount; ++guard, c = g_nodes[c].next) {
      if (c == node) {
        parent = p;
        previous = prev;
        return true;
      }
      prev = c;
    }
  }
  return false;
}

int FreeItemNode() {
  for (int n = 1; n < kMenuNodeCount; ++n)
    if (!g_nodes[n].used) return n;
  return -1;
}

bool UsedItemHas(int32_t id) {
  for (int n = 1; n < kMenuNodeCount; ++n)
    if (g_nodes[n].used && g_nodes[n].id == id) return true;
  return false;
}

MenuHandle BuildList(int first, int depth) {
  const MenuHandle menu = CreatePlatformMenu();
  for (int n = first, guard = 0; n > 0 && n < kMenuNodeCount && guard < kMenuNodeCount; ++guard, n = g_nodes[n].next) {
    MenuNode& node = g_nodes[n];
    MenuItem item;
    item.id = node.id;
    item.text = node.text;
    // Children win over text and group: a node with the text "-" and a child becomes a popup, not
    // a separator.
    if (node.child > 0 && depth < kMenuNodeCount) {
      item.kind = MenuItemKind::kPopup;
      item.submenu = BuildList(node.child, depth + 1);
    } else if (Separator(node)) {
      item.kind = MenuItemKind::kSeparator;
    } else if (node.group != 0) {
      item.kind = MenuItemKind::kRadio;
    }
    AppendMenuItem(menu, item);
    node.menu = menu;
  }
  return menu;
}
}  // namespace

MenuNode* MenuTree() { return g_nodes; }

int ClearMenuTree() {
  std::fill(std::begin(g_nodes), std::end(g_nodes), MenuNode{});
  g_nodes[0].used = 1;
  return 1;
}

int FindMenuNode(int start, int32_t id) { return FindFrom(start, id, 0); }

int AddMenuNode(int32_t parent_id, int32_t id, const char* text, int32_t group) {
  if (!text || id == 0) return 0;
  // Negative ids may repeat, so several items can share -1; a lookup then finds the first in
  // depth-first order.
  if (id > 0 && UsedItemHas(id)) return 0;
  const int parent = FindMenuNode(0, parent_id);
  if (parent < 0) return 0;
  const int node = FreeItemNode();
  if (node < 0) return 0;
  MenuNode& n = g_nodes[node];
  // Zeroing the whole slot also leaves a zero after the at most 63 bytes copied below.
  n = MenuNode{};
  n.used = 1;
  n.id = id;
  n.group = group;
  std::strncpy(n.text, text, kMenuTextBytes - 1);
  if (g_nodes[parent].child == 0) {
    g_nodes[parent].child = node;
  } else {
    int last = g_nodes[parent].child;
    for (int guard = 0; g_nodes[last].next > 0 && guard < kMenuNodeCount; ++guard) last = g_nodes[last].next;
    g_nodes[last].next = node;
  }
  return 1;
}

int DeleteMenuNode(int32_t id) {
  if (id == 0) return ClearMenuTree();
  const int node = FindMenuNode(0, id);
  if (node <= 0) return 0;
  int parent = 0, previous = 0;
  // Unlinking comes before clearing, since the node's next link has to pass to its previous
  // sibling or its parent.
  if (FindParent(node, parent, previous)) {
    if (previous == 0)
      g_nodes[parent].child = g_nodes[node].next;
    else
      g_nodes[previous].next = g_nodes[node].next;
  }
  ZeroSubtree(node, 0);
  return 1;
}

MenuHandle BuildMenu(int first) { return BuildList(first, 0); }
MenuHandle BuildMenuBar() { return BuildMenu(g_nodes[0].child); }

int EnableMenuNode(int32_t id, int32_t enable) {
  const int node = FindMenuNode(0, id);
  if (node < 0) return 0;
  EnableMenuCommand(g_nodes[node].menu, id, enable != 0);
  return 1;
}

int CheckMenuNode(int32_t id, int32_t check) {
  const int node = FindMenuNode(0, id);
  if (node < 0) return 0;
  CheckMenuCommand(g_nodes[node].menu, id, check != 0);
  return 1;
}

int SelectMenuRadio(int32_t id) {
  const int node = FindMenuNode(0, id);
  if (node < 0) return 0;
  const int32_t group = g_nodes[node].group;
  // The range grows from the id itself to the lowest and highest id of its group. With ids 101,
  // 105 and 103 in one group, choosing 103 gives 101..105.
  int32_t low = id, high = id;
  for (int n = 0; n < kMenuNodeCount; ++n) {
    if (!g_nodes[n].used || g_nodes[n].group != group) continue;
    low = std::min(low, g_nodes[n].id);
    high = std::max(high, g_nodes[n].id);
  }
  CheckMenuRadioCommand(g_nodes[node].menu, low, high, id);
  return 1;
}

}  // namespace qelm
