// Static locals keep their values between calls; static functions.
#include "qelm.h"

static int twice(int x) { return x * 2; }

int counter()
{
	static int n;
	static int start = 100;
	n++;
	return start + n;
}

int other()
{
	static int n = 5;
	return n++;
}

int main()
{
	counter(); counter();
	log_out("%d", counter());     // expect: 103
	other();
	log_out("%d", other());       // expect: 6
	log_out("%d", twice(21));     // expect: 42
	return 0;
}
