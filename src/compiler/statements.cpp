// Statements of a function body, compiled straight to labels and jumps.
#include <vector>

#include "compiler/internal.h"

namespace qelm::cc {

namespace {

// Runs `body` with the node pool's top end saved and restored, so that the
// nodes of one statement's expressions live only for that statement.
template <class F>
void WithExpressionNodes(F body) {
  const int top = g->pool_top;
  body();
  // No node index made by body may be used after this, as the next allocation reuses the words.
  g->pool_top = top;
}

void ExpressionStatementOf(int node) { GenExprStatement(node); }

// Parses a condition and jumps to label when its truth equals sense: 0 leaves on false, 1 loops
// back on true.
void Condition(int sense, int label) {
  WithExpressionNodes([&] { GenCondition(Expression(), sense, label); });
}

void ParenCondition(int sense, int label) {
  Expect(kTokLParen);
  Condition(sense, label);
  Expect(kTokRParen);
}

// Flushing here keeps the move and jump of a pending return on the path that owns them, before the
// caller places a label where paths meet.
void StatementThenFlush() {
  Statement();
  FlushReturn();
}

void IfStatement() {
  NextToken();
  const int l = NewLabel();
  ParenCondition(0, l);
  StatementThenFlush();
  if (g->token != kKwElse) {
    PlaceLabel(l);
    return;
  }
  NextToken();
  int e = 0;
  // The jump over the else branch is needed only if the first branch can reach its end; e stays 0
  // otherwise and no label is placed.
  if (g->fall_through) {
    e = NewLabel();
    Jump(e);
  }
  PlaceLabel(l);
  StatementThenFlush();
  if (e) PlaceLabel(e);
}

struct LoopLabels {
  int break_label, continue_label;
};

LoopLabels EnterLoop(int break_label, int continue_label) {
  const LoopLabels outer{g->break_label, g->continue_label};
  g->break_label = break_label;
  g->continue_label = continue_label;
  return outer;
}

void LeaveLoop(const LoopLabels& outer) {
  g->break_label = outer.break_label;
  g->continue_label = outer.continue_label;
}

void WhileStatement() {
  NextToken();
  const int brk = NewLabel();
  const int cont = NewPlacedLabel();
  const LoopLabels outer = EnterLoop(brk, cont);
  Expect(kTokLParen);
  // The condition's nodes must outlive the ')' because the token after it decides which way the
  // test jumps.
  const int top = g->pool_top;
  const int cond = Expression();
  Expect(kTokRParen);
  if (g->token == kTokSemi) {
    // "while (x);" needs just one jump, back to the test while x holds.
    GenCondition(cond, 1, cont);
    g->pool_top = top;
    NextToken();
  } else {
    GenCondition(cond, 0, brk);
    g->pool_top = top;
    StatementThenFlush();
    if (g->fall_through) Jump(cont);
  }
  PlaceLabel(brk);
  LeaveLoop(outer);
}

void DoStatement() {
  NextToken();
  const int brk = NewLabel();
  // continue must go to the condition at the bottom, not to the top of the body, hence a label of
  // its own.
  const int cont = NewLabel();
  const int top_label = NewPlacedLabel();
  const LoopLabels outer = EnterLoop(brk, cont);
  StatementThenFlush();
  PlaceLabel(cont);
  Expect(kKwWhile);
  Expect(kTokLParen);
  Condition(1, top_label);
  Expect(kTokRParen);
  Expect(kTokSemi);
  PlaceLabel(brk);
  LeaveLoop(outer);
}

void ForStatement() {
  NextToken();
  const int brk = NewLabel();
  Expect(kTokLParen);
  if (g->token != kTokSemi) WithExpressionNodes([] { ExpressionStatementOf(Expression()); });
  Expect(kTokSemi);
  const int test = NewPlacedLabel();
  if (g->token != kTokSemi) Condition(0, brk);
  Expect(kTokSemi);
  const int top = g->pool_top;
  int step = 0;
  // The step is parsed before the body but generated after it, so its nodes have to survive the
  // body. The emitted order is first expression, test, body, step, jump to the test.
  if (g->token != kTokRParen) step = Expression();
  Expect(kTokRParen);
  // Without a step, continue can go straight to the test.
  const int cont = step ? NewLabel() : test;
  const LoopLabels outer = EnterLoop(brk, cont);
  const int after_step = g->pool_top;
  StatementThenFlush();
  if (step) {
    PlaceLabel(cont);
    GenExprStatement(step);
  }
  // The step's nodes are released unless the body declared variables, whose
  // type nodes lie below them and must stay.
  if (g->pool_top == after_step) g->pool_top = top;
  Jump(test);
  PlaceLabel(brk);
  LeaveLoop(outer);
}

void SwitchStatement() {
  NextToken();
  const int brk = NewLabel();
  const bool outer_in_switch = g->in_switch;
  const int outer_register = g->switch_register, outer_default = g->default_label, outer_next = g->next_test_label;
  // Only the break target is replaced, so continue inside a switch still reaches the enclosing
  // loop.
  const int outer_break = g->break_label;
  g->break_label = brk;
  g->default_label = 0;
  g->next_test_label = 0;
  Expect(kTokLParen);
  WithExpressionNodes([] { ExpressionStatementOf(Expression()); });
  Expect(kTokRParen);
  // Remembers which register holds the switch value; the case tests compare against it.
  g->switch_register = g->value_register;
  g->in_switch = true;
  // Nothing runs into the body from above, so the first case needs no jump around its tests.
  g->fall_through = false;
  StatementThenFlush();
  // The default body may stand anywhere among the cases, so the jump to it comes last, once every
  // test has failed. A body that runs off the end is led around that jump by e2.
  if (g->default_label) {
    int e2 = 0;
    if (g->fall_through) {
      e2 = NewLabel();
      Jump(e2);
    }
    if (g->next_test_label) PlaceLabel(g->next_test_label);
    Jump(g->default_label);
    if (e2) PlaceLabel(e2);
  } else if (g->next_test_label) {
    // A switch without any label has no test to place.
    PlaceLabel(g->next_test_label);
  }
  PlaceLabel(brk);
  g->break_label = outer_break;
  g->in_switch = outer_in_switch;
  g->switch_register = outer_register;
  g->default_label = outer_default;
  g->next_test_label = outer_next;
}

// Merges adjacent case labels into one group. "case 1: case 2: case 3:" tests 3 and 2, each going
// to the body on a match, then tests 1 and goes to the next group on a mismatch, so that a match
// drops into the body.
void CaseLabels() {
  if (!g->in_switch) CompileError(kErrSyntax);
  std::vector<int32_t> values;
  while (g->token == kKwCase) {
    NextToken();
    int32_t v = 0;
    WithExpressionNodes([&] { v = ConstExpr(); });
    values.push_back(v);
    Expect(kTokColon);
  }
  const int body = NewLabel();
  // A preceding body that falls through must skip the tests and enter this body directly.
  if (g->fall_through) {
    g->fall_through = false;
    Jump(body);
  }
  // Failed tests of the previous group arrive here, which chains the groups.
  if (g->next_test_label) PlaceLabel(g->next_test_label);
  for (size_t i = values.size() - 1; i >= 1; --i) {
    CmpImm(values[i], g->switch_register);
    JumpIfZeroFlag(body, 0);
  }
  CmpImm(values[0], g->switch_register);
  g->next_test_label = NewLabel();
  JumpIfZeroFlag(g->next_test_label, 1);
  PlaceLabel(body);
}

void DefaultLabel() {
  if (!g->in_switch) CompileError(kErrSyntax);
  if (g->default_label) CompileError(kErrSyntax);
  NextToken();
  // With no test outstanding, as when default comes first, dispatch must jump over the default
  // body to later cases. Otherwise the label already waiting serves for that.
  if (!g->next_test_label) {
    g->next_test_label = NewLabel();
    Jump(g->next_test_label);
  }
  g->default_label = NewPlacedLabel();
  Expect(kTokColon);
}

void ReturnStatement() {
  NextToken();
  if (g->token != kTokSemi) WithExpressionNodes([] { ExpressionStatementOf(Expression()); });
  Expect(kTokSemi);
  // The return is only recorded; FlushReturn emits it before the next non-empty statement or at
  // the end of a branch.
  g->pending_return = true;
  g->fall_through = false;
}

void GotoStatement() {
  NextToken();
  if (g->token != kTokIdent) {
    Expect(kTokIdent);
    return;
  }
  Symbol& s = g->symbols[g->token_symbol];
  // A goto ahead of its label turns the unknown name into a label symbol, with a number that
  // LabelStatement places later.
  if (s.kind == kSymNew && !SymbolIsLocal(g->token_symbol)) {
    s.kind = kSymLabelUsed;
    s.value = NewLabel();
    s.type = g->return_label;  // the function the label belongs to
  } else if ((s.kind != kSymLabel && s.kind != kSymLabelUsed) || s.type != g->return_label) {
    // A label of another function would be reached without its frame.
    CompileError(kErrSyntax);
  }
  Jump(s.value);
  NextToken();
  Expect(kTokSemi);
}

void LabelStatement() {
  Symbol& s = g->symbols[g->token_symbol];
  // Defining a label twice in one function ends in the error below, because its kind is by then
  // kSymLabel.
  if (s.kind == kSymLabelUsed && s.type == g->return_label) {
    PlaceLabel(s.value);
  } else if (s.kind == kSymNew && !SymbolIsLocal(g->token_symbol)) {
    s.value = NewPlacedLabel();
  } else {
    CompileError(kErrType);
  }
  s.kind = kSymLabel;
  s.type = g->return_label;
  NextToken();
  Expect(kTokColon);
}

void JumpStatement(int label) {
  // Zero means that no enclosing statement offers a target for this jump.
  if (!label) CompileError(kErrSyntax);
  NextToken();
  Jump(label);
  Expect(kTokSemi);
}

void CompoundStatement() {
  NextToken();
  while (g->token != kTokRBrace) StatementThenFlush();
  NextToken();
}

}  // namespace

void FlushReturn() {
  if (!g->pending_return) return;
  // Forcing makes MoveTo emit a real move even when register 0 is unused; otherwise it would only
  // swap the slot numbers.
  MoveTo(0, true);
  Jump(g->return_label);
  g->pending_return = false;
}

void Statement() {
  const NestingGuard guard;
  // Tested before the flush, so an extra ';' after a return leaves the return pending.
  if (g->token == kTokSemi) {
    NextToken();
    return;
  }
  FlushReturn();
  switch (g->token) {
    case kTokLBrace: return CompoundStatement();
    case kKwIf: return IfStatement();
    case kKwWhile: return WhileStatement();
    case kKwDo: return DoStatement();
    case kKwFor: return ForStatement();
    case kKwSwitch: return SwitchStatement();
    case kKwReturn: return ReturnStatement();
    case kKwGoto: return GotoStatement();
    case kKwBreak: return JumpStatement(g->break_label);
    case kKwContinue: return JumpStatement(g->continue_label);
    case kKwCase:
      CaseLabels();
      return Statement();
    case kKwDefault:
      DefaultLabel();
      return Statement();
    default:
      break;
  }
  if (IsDeclarationStart()) {
    // kStLocal is not a permanent state for NodeAlloc, so the nodes of local types come from the
    // top end of the pool.
    g->parse_state = kStLocal;
    ExternalDeclaration();
    g->parse_state = kStBody;
    NextToken();
    return;
  }
  // Looking ahead for ':' separates a label from an expression that starts with a name.
  if (g->token == kTokIdent && PeekNonBlank() == ':') {
    LabelStatement();
    return Statement();
  }
  WithExpressionNodes([] { ExpressionStatementOf(Expression()); });
  Expect(kTokSemi);
}

}  // namespace qelm::cc
