// Allocation of r0-r5 to the values of an expression. Six slots map to the
// physical registers; D receives the value being computed, S is the other
// operand after a binary step, and a save stack remembers the pending values
// (an entry of -1: the value waits on the machine stack).
//
// A slot is live while it is D or a pending entry; S is dead once its
// operation is written. Spilling keeps every live value: when all six slots
// are live, the oldest pending value in a register (above any spilled one,
// so the machine stack stays in order) goes to the machine stack, and every
// spilled value comes back into a register that holds nothing live.
#include <cstring>

#include "compiler/internal.h"
#include "vm/vm.h"

namespace qelm::cc {

namespace {
constexpr int kSlots = 6;
constexpr int kSaveMax = kPoolWords;  // an expression cannot nest deeper than its nodes

struct Slot {
  int reg;
  bool used;
};

Slot g_slots[kSlots];
int g_d, g_s;
int g_save[kSaveMax];
int g_depth;
int g_floor;  // entries below it belong outside the current branch region

bool Pending(int slot) {
  for (int i = 0; i < g_depth; ++i)
    if (g_save[i] == slot) return true;
  return false;
}

bool Live(int slot) { return slot == g_d || Pending(slot); }

void EmitPush(int reg) {
  EmitRR(kPushR, reg, reg);
  ListingPrint("\tpush\tr%d\n", reg);
}

void EmitPop(int reg) {
  EmitRR(kPop, reg, 7);
  ListingPrint("\tpop\t\tr%d\n", reg);
}

void EmitXchg(int rd, int rs) {
  EmitRR(kXchg, rd, rs);
  ListingPrint("\txchg\tr%d, r%d\n", rd, rs);
}

void Save(int slot) {
  if (g_depth >= kSaveMax) CompileError(kErrInternal);
  g_save[g_depth++] = slot;
}

int FirstFreeSlot() {
  for (int i = 0; i < kSlots; ++i)
    if (!g_slots[i].used) return i;
  return -1;
}

int FirstDeadSlot() {
  if (g_slots[g_s].used && !Live(g_s)) return g_s;
  for (int i = 0; i < kSlots; ++i)
    if (g_slots[i].used && !Live(i)) return i;
  return -1;
}

// The oldest pending entry held in a register that may go to the machine
// stack: above the topmost spilled entry (so the stack stays in order) and
// inside the current region; -1 when there is none.
int SpillCandidate() {
  int from = g_floor;
  for (int i = 0; i < g_depth; ++i)
    if (g_save[i] < 0 && i + 1 > from) from = i + 1;
  for (int i = from; i < g_depth; ++i)
    if (g_save[i] >= 0) return i;
  return -1;
}

int SpillEntry(int i) {
  const int victim = g_save[i];
  EmitPush(g_slots[victim].reg);
  g_save[i] = -1;
  return victim;
}

// All six slots live: send the oldest candidate to the machine stack and
// reuse its slot as D.
void SpillOldest() {
  const int i = SpillCandidate();
  if (i < 0) CompileError(kErrInternal);
  const int victim = SpillEntry(i);
  g_slots[victim].used = false;
  Save(g_d);
  g_d = victim;
  g_slots[victim].used = true;
}

int PendingInRegisters() {
  int n = 0;
  for (int i = 0; i < g_depth; ++i)
    if (g_save[i] >= 0) ++n;
  return n;
}
}  // namespace

void ResetRegisters() {
  for (int i = 0; i < kSlots; ++i) g_slots[i] = Slot{i, false};
  g_d = 0;
  g_slots[0].used = true;
  g_s = 1;
  g_depth = 0;
  g_floor = 0;
}

// A region whose code has several paths (a conditional, a call's arguments):
// values pending outside it must not move to the machine stack inside it,
// so at most four stay in registers when it begins.
int BeginRegion() {
  while (PendingInRegisters() >= 5) {
    const int i = SpillCandidate();
    if (i < 0) CompileError(kErrInternal);
    g_slots[SpillEntry(i)].used = false;
  }
  const int old = g_floor;
  g_floor = g_depth;
  return old;
}

void EndRegion(int old_floor) { g_floor = old_floor; }

int DReg() { return g_slots[g_d].reg; }
int SReg() { return g_slots[g_s].reg; }

void PushReg() {
  const int free_slot = FirstFreeSlot();
  if (free_slot >= 0) {
    Save(g_d);
    g_d = free_slot;
    g_slots[free_slot].used = true;
    return;
  }
  if (FirstDeadSlot() >= 0) {
    // The value waits on the machine stack; it comes back into a dead slot.
    EmitPush(DReg());
    Save(-1);
    return;
  }
  SpillOldest();
}

void PopReg() {
  if (g_depth == 0) CompileError(kErrInternal);
  const int entry = g_save[--g_depth];
  if (entry >= 0) {
    if (g_s != g_d && g_slots[g_s].used && !Live(g_s)) g_slots[g_s].used = false;
    g_s = entry;
    return;
  }
  int target = FirstDeadSlot();
  if (target < 0) target = FirstFreeSlot();
  if (target < 0) CompileError(kErrInternal);
  g_slots[target].used = true;
  EmitPop(g_slots[target].reg);
  g_s = target;
}

void MoveTo(int reg, bool force) {
  if (g_slots[g_d].reg == reg) return;
  int other = 0;
  while (g_slots[other].reg != reg) ++other;
  if (force || g_slots[other].used) {
    if (g_slots[other].used) {
      EmitXchg(reg, g_slots[g_d].reg);
    } else {
      EmitRR(kMovRR, reg, g_slots[g_d].reg);
      ListingPrint("\tmovl\tr%d, r%d\n", reg, g_slots[g_d].reg);
    }
  }
  std::swap(g_slots[g_d].reg, g_slots[other].reg);
}

void SwapDS() { std::swap(g_d, g_s); }

RegisterMap SaveMap() {
  RegisterMap m;
  for (int i = 0; i < kSlots; ++i) m.reg[i] = static_cast<int8_t>(g_slots[i].reg);
  return m;
}

// Brings every live value back to the register it had in `map`, so that the
// paths meeting at a join agree on where each value lies.
void RestoreMap(const RegisterMap& map) {
  for (int i = 0; i < kSlots; ++i) {
    if (g_slots[i].reg == map.reg[i]) continue;
    int j = 0;
    while (g_slots[j].reg != map.reg[i]) ++j;
    if (Live(i) || Live(j)) EmitXchg(g_slots[i].reg, g_slots[j].reg);
    std::swap(g_slots[i].reg, g_slots[j].reg);
  }
}

}  // namespace qelm::cc
