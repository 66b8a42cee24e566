// Long expressions: spills, calls inside ?:, && and ||.
#include "qelm.h"

// Prints the results of deep expressions whose left operands must be held while further operands,
// calls and branches are worked out. f counts its runs in calls, so the last line printed shows
// that short-circuited operands and untaken branches did not run it.
int calls;
int f() { calls++; return 5; }
int id(int x) { return x; }

int main()
{
	int a, b, c, d, e, g, h, i, j, k, y;
	a = 1; b = 2; c = 3; d = 4; e = 5; g = 6; h = 7; i = 8; j = 9; k = 10;
	log_out("%d", a + b + c + d + e + g + h);                 // expect: 28
	log_out("%d", a + b + c + d + e + g + h + i + j + k);     // expect: 55
	log_out("%d", ((((((((a - b) - c) - d) - e) - g) - h) - i) - j) - k); // expect: -53
	log_out("%d", a * (b + (c * (d + (e * (g + (h * (i + j))))))));     // expect: 1889
	y = 100;
	// From here on c is only 0 or 1. Its last value, 1 instead of 3, lowers the later sums: the
	// terms that gave 55 now give 53.
	c = 1;
	log_out("%d", (c ? f() : 1) - y);                         // expect: -95
	c = 0;
	log_out("%d", (c ? f() : 1) - y);                         // expect: -99
	log_out("%d", (c || f()) - y);                            // expect: -99
	c = 1;
	log_out("%d", (c || f()) - y);                            // expect: -99
	log_out("%d", (c && f()) - y);                            // expect: -99
	log_out("%d", y - (c ? id(7) + id(8) : id(9)));           // expect: 85
	log_out("%d", id(a) + id(b) * id(c + id(d)) + (id(e) > 3 ? id(g) : id(h))); // expect: 17
	log_out("%d", a + (b + (c + (d + (e + (g + (h + (i + (j + (k + id(1))))))))))); // expect: 54
	log_out("%d", (a ? (b ? (c ? id(1) + id(2) : 0) : 0) : 0) + y);   // expect: 103
	log_out("%d", a + (b + (c + (d + (e + (g + (c ? id(h) + (i + (j + k)) : 0))))))); // expect: 53
	log_out("%d", id(a + b + c + d + e + g + h + i) * 2 + id(id(j) + id(k))); // expect: 87
	// Both logical results are 1, so the innermost part is 6 - 1 - 1 = 4; unwinding outwards gives
	// 1, 3, -2, 4 and -3.
	log_out("%d", a - (b - (c - (d - (e - (g - (h || id(0)) - (i && j)))))) ); // expect: -3
	log_out("%d", (a + b) * (c + d) - (e + g) * (h + i) + (j - k) * (a - b) + id(c) * (d ? e + g * h : i)); // expect: -102
	log_out("%d", calls);                                     // expect: 3
	return 0;
}
