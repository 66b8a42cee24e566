// Initialisers of globals, statics and locals.
#include "qelm.h"

int a3[3] = { 1, 2 };
char bytes[5] = { 'a', , 'c' };
short shorts[2] = { -1, 300 };
int grid[2][2] = { { 1, 2 }, { 3, 4 } };
char *greeting = "hi there";
int *pa = a3;
float f = 3;
float g = 1.5;
int x = 5, y = 6, z;

int main()
{
	int l[3] = { 7, 8, 9 };
	int one = x + y;
	char c = 'q';
	float lf = 2;
	log_out("%d %d %d", a3[0], a3[1], a3[2]);     // expect: 1 2 0
	log_out("%c %d %c", bytes[0], bytes[1], bytes[2]); // expect: a 0 c
	log_out("%d %d", shorts[0], shorts[1]);       // expect: -1 300
	log_out("%d", grid[1][0]);                    // expect: 3
	log_out("%s", greeting);                      // expect: hi there
	log_out("%d", pa[1]);                         // expect: 2
	log_out("%d %d", (int)(f * 10), (int)(g * 10)); // expect: 30 15
	log_out("%d %d %d", x, y, z);                 // expect: 5 6 0
	log_out("%d %d %d", l[0], l[2], one);         // expect: 7 9 11
	log_out("%c", c);                             // expect: q
	log_out("%d", (int)(lf * lf));                // expect: 4
	return 0;
}
