// The types expressions take: the conditional's result type, what sizeof
// measures, float equality by bits and unsigned comparisons.
#include "qelm.h"

int main()
{
	unsigned int u;
	unsigned char uc;
	char c;
	float f;
	int i;
	int arr[4];
	u = 0; i = -1;
	log_out("%d", (u ? u : i) < 0);              // expect: 0
	log_out("%d", (u ? i : u) < 0);              // expect: 0
	log_out("%d", (u ? i : i) < 0);              // expect: 1
	log_out("%d", (0 ? u : i) < 0);              // expect: 1
	log_out("%d", (1 ? i : u) < 0);              // expect: 1
	uc = 255; c = -1;
	log_out("%d %d", uc > -1, c < 0);            // expect: 0 1
	f = -0.0;
	log_out("%d", f == 0);                       // expect: 0
	f = 3;
	log_out("%d %d", f == 3, f > 2);             // expect: 0 1
	log_out("%d", sizeof "ab" "cd");             // expect: 5
	log_out("%d", sizeof(c));                    // expect: 1
	log_out("%d", sizeof(c)++);                  // expect: 4
	log_out("%d", sizeof -c);                    // expect: 4
	log_out("%d", sizeof(arr) / sizeof arr[0]);  // expect: 4
	*(arr + 3) = 44;
	log_out("%d", arr[3]);                       // expect: 44
	log_out("%d", (int)(7 / 2.0 * 2));           // expect: 7
	log_out("%d", (int)(7.5 % 2));               // expect: 1
	return 0;
}
