// Float arithmetic, conversions and comparisons.
#include "qelm.h"

float half(float x) { return x / 2; }

int main()
{
	float a, b;
	int i;
	a = 1.5;
	b = 2;
	log_out("%d", (int)((a + b) * 100));     // expect: 350
	log_out("%d", (int)(a * b * 10));        // expect: 30
	log_out("%d", (int)((b - a) * 10));      // expect: 5
	log_out("%d", (int)(7.0 / 2 * 10));      // expect: 35
	log_out("%d", (int)(3.0 * 2));           // expect: 6
	log_out("%d", a < b);                    // expect: 1
	log_out("%d", a > b);                    // expect: 0
	i = a;
	log_out("%d", i);                        // expect: 1
	a = i + 0.25;
	log_out("%d", (int)(a * 100));           // expect: 125
	a = -a;
	log_out("%d", (int)(a * 100));           // expect: -125
	log_out("%d", (int)(half(9.0) * 10));    // expect: 45
	a = 0;
	log_out("%d", a == 0);                   // expect: 1
	a += 2;
	a *= 3;
	log_out("%d", (int)a);                   // expect: 6
	log_out("%d", (int)(5.5f));              // expect: 5
	log_out("%d", (int)(10.0 % 3));          // expect: 1
	a = 1.5;
	log_out("%d", (int)(a++ * 10));          // expect: 15
	log_out("%d", (int)(++a * 10));          // expect: 35
	log_out("%d", (int)(--a * 10));          // expect: 25
	return 0;
}
