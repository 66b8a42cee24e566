/*
 * Builds byte code in a local buffer, copies it into a context's program area and steps the
 * context until it stops. The emitters append to the buffer and return the assembler, so that
 * calls chain. Jumps to labels leave four zero bytes and a note of their place. Install fills
 * these in, so every label must be bound before it, and the run comes after.
 */
#include "vm_asm.h"

#include "vm/stop_flags.h"

#include <cstring>
#include <stdexcept>

namespace qelm::test {

Asm::Asm(ScriptAddr context) : context_(context), base_(ContextAt(context)->program_base) {}

Asm::Label Asm::NewLabel() {
  labels_.push_back(0);
  return static_cast<Label>(labels_.size() - 1);
}

Asm& Asm::Bind(Label label) {
  labels_[static_cast<size_t>(label)] = Here();
  return *this;
}

uint32_t Asm::LabelAddress(Label label) const { return labels_[static_cast<size_t>(label)]; }

Asm& Asm::Byte(uint8_t b) {
  code_.push_back(b);
  return *this;
}

Asm& Asm::Op(Opcode op) { return Byte(op); }

// The source register takes the high four bits and the destination the low four: rd 1 with rs 2
// gives 0x21.
Asm& Asm::R(Opcode op, int rd, int rs) {
  Byte(op);
  return Byte(static_cast<uint8_t>((rs & 15) << 4 | (rd & 15)));
}

static void Put32(std::vector<uint8_t>& code, uint32_t v) {
  for (int i = 0; i < 4; ++i) code.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

Asm& Asm::RI(Opcode op, int rd, uint32_t imm, int rs) {
  R(op, rd, rs < 0 ? rd : rs);
  Put32(code_, imm);
  return *this;
}

Asm& Asm::I(Opcode op, uint32_t imm) {
  Byte(op);
  Put32(code_, imm);
  return *this;
}

Asm& Asm::J(Opcode op, Label target) {
  Byte(op);
  fixups_.emplace_back(code_.size(), target);
  Put32(code_, 0);
  return *this;
}

Asm& Asm::Trap(uint16_t number) {
  Byte(kTrap);
  Byte(static_cast<uint8_t>(number));
  return Byte(static_cast<uint8_t>(number >> 8));
}

void Asm::Install() {
  for (auto [at, label] : fixups_) {
    const uint32_t a = labels_[static_cast<size_t>(label)];
    std::memcpy(&code_[at], &a, 4);
  }
  const VmContext* c = ContextAt(context_);
  if (code_.size() > static_cast<size_t>(c->program_size)) throw std::runtime_error("program too large");
  std::memcpy(Mem().Span(base_, code_.size()), code_.data(), code_.size());
}

int RunToEnd(ScriptAddr context, int max_slices) {
  int n = 0;
  while (n < max_slices && ContextAt(context)->state == kRunning) {
    RunSlice(context);
    ++n;
    // A set stop flag may leave the state at kRunning, so it needs its own way out.
    if (IsStopSet()) break;
  }
  return n;
}

void PokeWords(ScriptAddr addr, const std::vector<uint32_t>& words) {
  for (size_t i = 0; i < words.size(); ++i) Mem().Write32(addr + 4 * static_cast<uint32_t>(i), words[i]);
}

}  // namespace qelm::test
