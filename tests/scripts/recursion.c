// Recursion, mutual recursion and forward declarations.
#include "qelm.h"

// Prints the results of functions that call themselves and of a pair that call each other, which
// is why is_odd is declared before is_even.
int is_odd();

int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
int is_even(int n) { if (n == 0) return 1; return is_odd(n - 1); }
int is_odd(int n) { if (n == 0) return 0; return is_even(n - 1); }
int ack(int m, int n)
{
	// Each call lowers m, or keeps m and lowers n, so non-negative arguments reach this case.
	if (m == 0) return n + 1;
	if (n == 0) return ack(m - 1, 1);
	return ack(m - 1, ack(m, n - 1));
}
int fact(int n) { return n <= 1 ? 1 : n * fact(n - 1); }

int main()
{
	log_out("%d", fib(20));              // expect: 6765
	log_out("%d %d", is_even(10), is_odd(7)); // expect: 1 1
	log_out("%d", ack(2, 3));            // expect: 9
	log_out("%d", fact(10));             // expect: 3628800
	return 0;
}
