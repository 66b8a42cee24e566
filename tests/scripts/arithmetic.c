// Arithmetic, precedence and constant folding.
#include "qelm.h"

int g = 7;

int main()
{
	int a, b, c;
	a = 7; b = 2; c = -7;
	log_out("%d", a / b);          // expect: 3
	log_out("%d", c / b);          // expect: -3
	log_out("%d", c % b);          // expect: -1
	log_out("%d", 1 << 33);        // expect: 2
	log_out("%d", 2 + 3 * 4);      // expect: 14
	log_out("%d", (2 + 3) * 4);    // expect: 20
	log_out("%d", a - b - 1);      // expect: 4
	log_out("%d", a * b + c * b);  // expect: 0
	log_out("%d", -2147483647 - 1 == 0x80000000); // expect: 1
	log_out("%d", (-2147483647 - 1) / -1);       // expect: -2147483648
	log_out("%d", (-2147483647 - 1) % -1);       // expect: 0
	log_out("%d", g * 3 + 1);      // expect: 22
	log_out("%d", a & 3 | 8 ^ 1);  // expect: 11
	log_out("%d", ~a);             // expect: -8
	log_out("%d", !a + !0);        // expect: 1
	log_out("%d", a > b && b > 0); // expect: 1
	log_out("%d", a < b || c > 0); // expect: 0
	log_out("%d", a >> 1);         // expect: 3
	log_out("%d", c >> 1);         // expect: -4
	log_out("%d", 0b101 + 010 + 0x10); // expect: 31
	log_out("%d", 'A' + '\x41' + '\0101' + '\101'); // expect: 296
	return 0;
}
