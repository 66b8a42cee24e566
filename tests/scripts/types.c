// Typedefs, casts, sizeof and unsigned compound operators.
#include "qelm.h"

// Checks that typedefs, casts and compound assignments respect the width and signedness of their
// operands, and that sizeof counts arrays and structs in full.
typedef int (*binary)();
typedef unsigned char byte;
struct pair { int k[3]; char name[4]; };
struct pair gp;

int add(int a, int b) { return a + b; }

int main()
{
	binary op;
	byte b;
	unsigned int u;
	int i, x;
	struct pair lp;
	char *s;
	op = add;
	log_out("%d", (*op)(40, 2));                  // expect: 42
	b = 250;
	// 260 does not fit in a byte; the low 8 bits leave 260 - 256 = 4.
	b += 10;
	log_out("%d", b);                             // expect: 4
	u = 100;
	u /= 3;
	log_out("%d", u);                             // expect: 33
	u = 0x80000000;
	// The shift must fill with zeros because u is unsigned; a signed shift would give f8000000.
	u >>= 4;
	log_out("%x", u);                             // expect: 8000000
	i = -64;
	i >>= 2;
	log_out("%d", i);                             // expect: -16
	x = 0x12345678;
	log_out("%x", (char)x);                       // expect: 78
	log_out("%x", (short)x);                      // expect: 5678
	log_out("%d", (int)3.99);                     // expect: 3
	// 12 + 4 bytes for the struct, 4 for the pointer and 4 for x.
	log_out("%d", sizeof(struct pair) + sizeof(int *) + sizeof x); // expect: 24
	gp.k[2] = 7; gp.name[1] = 'q';
	lp.k[1] = 9; lp.name[0] = 'w';
	log_out("%d %c %d %c", gp.k[2], gp.name[1], lp.k[1], lp.name[0]); // expect: 7 q 9 w
	s = gp.name;
	log_out("%c", s[1]);                          // expect: q
	log_out("%d", sizeof(gp.name));               // expect: 4
	log_out("%d", 'a' + 1 == 'b');                // expect: 1
	i = 7;
	// The steps give 3, 24, 25, 26 and 10.
	i %= 4; i <<= 3; i |= 1; i ^= 3; i &= 14;
	log_out("%d", i);                             // expect: 10
	return 0;
}
