// Function pointers: variables, tables, initialised globals, callbacks.
#include "qelm.h"

// Calls two-argument functions through a local pointer, a global table, a parameter and a global
// variable, printing each result beside its expected value.
int add(int a, int b) { return a + b; }
int mul(int a, int b) { return a * b; }
// The table below takes the address of later ahead of its body, so this declaration must come
// first.
int later();

int (*ops[3])() = { add, mul, later };
int (*chosen)();

int apply(int (*f)(), int a, int b) { return (*f)(a, b); }

int later(int a, int b) { return a - b; }

int main()
{
	int (*fp)();
	int i;
	fp = add;
	log_out("%d", (*fp)(2, 3));        // expect: 5
	fp = &mul;
	log_out("%d", (*fp)(2, 3));        // expect: 6
	for (i = 0; i < 3; i++) log_out("%d", (*ops[i])(7, 2)); // expect: 9
	                                                        // expect: 14
	                                                        // expect: 5
	log_out("%d", apply(mul, 6, 7));   // expect: 42
	chosen = later;
	log_out("%d", apply(chosen, 1, 10)); // expect: -9
	return 0;
}
