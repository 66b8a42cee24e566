// Code emission into the output buffer (or counting only, when measuring),
// data placement from the buffer's end, internal labels with their
// forward-reference chains, function frames and trap stubs.
#include <cstring>

#include "compiler/internal.h"
#include "vm/vm.h"

namespace qelm::cc {

namespace {
// Code fills the buffer upward while data fills it downward, and the two may meet but not overlap.
// Without an output buffer the same calls just advance the counters, so measuring gives the sizes
// a real compile needs. An unplaced label's word holds the offset of its latest operand, and each
// such operand holds the offset of the one before, with 0 as the end. PlaceLabel walks this chain,
// writes the address into each operand and then keeps the address in the word.
constexpr uint8_t kUnplaced = 0xDE;
constexpr uint8_t kPlaced = 0xDF;

void CheckRoom(uint32_t bytes) {
  // The 64-bit sum cannot wrap. A measuring compile has no capacity to exceed.
  if (g->out && uint64_t{g->data_size} + g->code_length + bytes > g->capacity) CompileError(kErrProgramFull);
}

uint32_t Read32(uint32_t offset) {
  uint32_t v;
  std::memcpy(&v, g->out + offset, 4);
  return v;
}

void Write32(uint32_t offset, uint32_t v) { std::memcpy(g->out + offset, &v, 4); }
}  // namespace

void ResetCodeState() {
  g->code_length = 0;
  g->data_size = 0;
  g->string_counter = 0;
  g->label_count = 1;
  g->param_offset = 4;
  ResetRegisters();
}

void EmitByte(uint8_t b) {
  CheckRoom(1);
  if (g->out) g->out[g->code_length] = b;
  g->code_length += 1;
}

void EmitWord(uint16_t w) {
  CheckRoom(2);
  if (g->out) std::memcpy(g->out + g->code_length, &w, 2);
  g->code_length += 2;
}

void EmitDword(uint32_t d) {
  CheckRoom(4);
  if (g->out) std::memcpy(g->out + g->code_length, &d, 4);
  g->code_length += 4;
}

void EmitRR(uint8_t op, int rd, int rs) {
  EmitByte(op);
  // Both registers share one byte, rd in the low four bits: rd 1 and rs 2 give 0x21.
  EmitByte(static_cast<uint8_t>(rd | rs << 4));
}

void EmitRI(uint8_t op, int rd, int rs, uint32_t operand) {
  EmitRR(op, rd, rs);
  EmitDword(operand);
}

void EmitI(uint8_t op, uint32_t operand) {
  EmitByte(op);
  EmitDword(operand);
}

// When measuring, base and capacity are 0, so the address is minus the data size; read as signed
// it is negative, which the driver's listing relies on.
uint32_t DataAddress() { return g->base + g->capacity - g->data_size; }

void ReserveData(uint32_t bytes) {
  // This limit also holds when measuring and keeps those addresses negative.
  if (uint64_t{g->data_size} + bytes > 0x7FFFFFFF) CompileError(kErrProgramFull);
  g->data_size += bytes;
  if (g->out && uint64_t{g->data_size} + g->code_length > g->capacity) CompileError(kErrProgramFull);
}

void WriteData(uint32_t address, const void* bytes, uint32_t n) {
  if (!g->out) return;
  const uint32_t offset = address - g->base;
  // Subtracting from the capacity avoids an overflow in offset + n. A range outside the buffer is
  // skipped silently.
  if (offset > g->capacity || n > g->capacity - offset) return;
  std::memcpy(g->out + offset, bytes, n);
}

void WriteData32At(uint32_t address, uint32_t value) { WriteData(address, &value, 4); }

// Numbers start at 1, so 0 can mean that a symbol has no label.
int NewLabel() {
  if (g->label_count >= kLabelCount) CompileError(kErrInternal);
  const int label = g->label_count++;
  g->label_state[label] = kUnplaced;
  g->label_word[label] = 0;
  return label;
}

bool LabelPlaced(int label) { return label > 0 && label < g->label_count && g->label_state[label] == kPlaced; }
// Meaningful for a placed label; before that the word is a chain offset.
uint32_t LabelAddress(int label) { return g->label_word[label]; }

// The caller must store the returned value at the given offset. With references at 1 and then 21,
// the first returns 0 and the second 1, leaving 21 as the chain's head.
uint32_t ReferenceLabelAt(int label, uint32_t offset) {
  if (label <= 0 || label >= g->label_count) CompileError(kErrInternal);
  if (g->label_state[label] == kPlaced) return g->label_word[label];
  const uint32_t head = g->label_word[label];
  g->label_word[label] = offset;
  return head;
}

// Call this after the opcode and directly before emitting the operand, since the current code
// length is taken as its offset.
uint32_t ReferenceLabel(int label) { return ReferenceLabelAt(label, g->code_length); }

void PatchChain(int label, uint32_t address) {
  if (!g->out) return;
  uint32_t slot = g->label_word[label];
  // Each link is a buffer offset of an operand; a chain never runs longer
  // than the operands written, so the bound only guards a corrupt chain.
  for (uint32_t n = 0; slot != 0 && n <= g->capacity / 4; ++n) {
    if (g->capacity < 4 || slot > g->capacity - 4) CompileError(kErrInternal);
    const uint32_t next = Read32(slot);
    Write32(slot, address);
    slot = next;
  }
}

void PlaceLabel(int label) {
  if (label <= 0 || label >= g->label_count || g->label_state[label] != kUnplaced) CompileError(kErrInternal);
  const uint32_t address = g->base + g->code_length;
  // Patching must come first: the next line overwrites the head of the chain.
  PatchChain(label, address);
  g->label_word[label] = address;
  g->label_state[label] = kPlaced;
  // Code after a label can be reached by a jump, even behind an unconditional one.
  g->fall_through = true;
  ListingPrint("_%d:\n", label);
}

int NewPlacedLabel() {
  const int label = NewLabel();
  PlaceLabel(label);
  return label;
}

void Jump(int label) {
  g->fall_through = false;
  EmitByte(kJmp);
  EmitDword(ReferenceLabel(label));
  ListingPrint("\tjmp\t\t_%d\n", label);
}

void JumpIfZeroFlag(int label, int sense) {
  EmitByte(sense ? kJne : kJe);
  EmitDword(ReferenceLabel(label));
  ListingPrint(sense ? "\tjne\t\t_%d\n" : "\tje\t\t_%d\n", label);
}

void CmpImm(int32_t value, int reg) {
  EmitRI(kCmpRI, reg, reg, static_cast<uint32_t>(value));
  ListingPrint("\tcmp\t\tr%d, $%d\n", reg, value);
}

void FunctionLabel(const char* name, bool is_static) {
  if (!is_static) ListingPrint(".global %s, @function\n", name);
  ListingPrint("%s:\n", name);
}

void FunctionPrologue() {
  EmitByte(kEnter);
  g->enter_operand = g->code_length;
  EmitDword(0);
  ListingPrint("\tenter\n");
}

void FunctionEpilogue(int32_t frame_size) {
  // This stands before the return label, so it runs when control falls off the end of the body and
  // is passed over by jumps to the label.
  MoveTo(0, true);
  PlaceLabel(g->return_label);
  // Fills in the operand that the prologue wrote as 0.
  if (g->out) Write32(g->enter_operand, static_cast<uint32_t>(frame_size));
  EmitI(kLeave, static_cast<uint32_t>(frame_size));
  ListingPrint("\tleave\n");
  EmitByte(kRet);
  ListingPrint("\tret\n\n");
  for (int i = kGlobalSymbols; i < kSymbolCount; ++i) {
    const Symbol& s = g->symbols[i];
    // A global kind in the local symbol range is a static local. They are listed now because the
    // driver clears the locals before the next declaration.
    if (s.kind == kSymGlobal) ListingPrint(".lcomm %s, %d\n\n", s.name, SizeOfType(s.type));
  }
}

void EmitTrapStub(int number) {
  EmitByte(kTrap);
  EmitWord(static_cast<uint16_t>(number));
  ListingPrint("\ttrap\t%d\n", number);
  MoveTo(0, true);
  EmitByte(kRet);
  ListingPrint("\tret\n\n");
}

void DeclarationLabel(int symbol) {
  const Symbol& s = g->symbols[symbol];
  ListingPrint(".global\t%s\n", s.name);
  ListingPrint("%s:\n", s.name);
  g->init_base_symbol = symbol;
}

void ListSkip(int32_t bytes) {
  if (bytes > 0) ListingPrint("\t.byte ? dup(%d)\n", bytes);
}

}  // namespace qelm::cc
