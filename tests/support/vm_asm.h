// A small assembler for tests and benchmarks: writes byte code for the VM
// directly into a context's program area, with labels for jumps and calls.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "vm/vm.h"

namespace qelm::test {

class Asm {
 public:
  // Code is assembled for the program base of `context`.
  explicit Asm(ScriptAddr context);

  using Label = int;
  Label NewLabel();
  Asm& Bind(Label label);
  uint32_t LabelAddress(Label label) const;

  Asm& Op(Opcode op);                                 // 1 byte
  Asm& R(Opcode op, int rd, int rs);                  // 2 bytes
  Asm& R1(Opcode op, int r) { return R(op, r, r); }   // one-register forms
  Asm& RI(Opcode op, int rd, uint32_t imm, int rs = -1);  // 6 bytes (rs defaults to rd)
  Asm& I(Opcode op, uint32_t imm);                    // 5 bytes
  Asm& J(Opcode op, Label target);                    // jumps and call symbol
  Asm& Trap(uint16_t number);
  Asm& Byte(uint8_t b);

  uint32_t Here() const { return base_ + static_cast<uint32_t>(code_.size()); }
  // Copies the code into the program area (fixing label references).
  void Install();

 private:
  ScriptAddr context_;
  uint32_t base_;
  std::vector<uint8_t> code_;
  std::vector<uint32_t> labels_;
  std::vector<std::pair<size_t, Label>> fixups_;
};

// Runs slices until the context's state is not 0 (or the limit is reached);
// returns the number of slices run.
int RunToEnd(ScriptAddr context, int max_slices = 100000);

// Writes 32-bit words into script memory at addr.
void PokeWords(ScriptAddr addr, const std::vector<uint32_t>& words);

}  // namespace qelm::test
