// Name lookup: names sharing a hash slot, locals hiding globals in one
// function only, members of different structs, typedef-typed members.
#include "qelm.h"

typedef short half;
struct a { char c; int x; };
struct b { int y; half x; };
struct b gb;
int v = 5;
int w = 9;
// aa, bh, cs and dz start at the same global slot; aaa, abh and ant at the
// same local slot.
int aa = 1, bh = 2, cs = 3, dz = 4;

int first() { int aaa, abh, ant; aaa = 10; abh = 20; ant = 30; return aaa + abh * 2 + ant * 3; }
int ant = 7;
int second() { int abh; abh = 5; return abh + ant; }
int hide() { int v; v = 1; return v; }
int param(int w) { return w + 1; }
int counter() { static int n; n++; return n; }
int after() { return v; }

int main()
{
	struct a la;
	struct b *pb;
	struct a *pa;
	log_out("%d %d %d %d", aa, bh, cs, dz);      // expect: 1 2 3 4
	log_out("%d %d", first(), second());         // expect: 140 12
	log_out("%d %d", hide(), after());           // expect: 1 5
	log_out("%d %d", param(2), w);               // expect: 3 9
	counter(); counter();
	log_out("%d", counter());                    // expect: 3
	la.x = 7; la.c = 1;
	gb.x = 40000; gb.y = 3;
	pb = &gb;
	pa = &la;
	log_out("%d %d", pb->y, pb->x);              // expect: 3 -25536
	log_out("%d %d", pa->x, la.c);               // expect: 7 1
	log_out("%d", sizeof(struct b));             // expect: 6
	log_out("%d", (int)&pb->x - (int)pb);        // expect: 4
	log_out("%d", (int)&pa->x - (int)pa);        // expect: 1
	return 0;
}
