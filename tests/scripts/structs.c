// Structs and unions: members, nesting, pointers, arrays of structs.
#include "qelm.h"

// Checks the size and member access of nested structs, a union and a linked list laid out in a
// global array.
struct point { int x; int y; };
// Members are packed without padding: two points of 8 bytes and one char make the 17 bytes that
// main expects.
struct rect { struct point a; struct point b; char tag; };
union word { int i; short s[2]; char c[4]; };
typedef struct point Point;

struct node { int value; struct node *next; };

struct rect gr;
struct node nodes[3];

int area(struct rect *r)
{
	return (r->b.x - r->a.x) * (r->b.y - r->a.y);
}

int main()
{
	struct rect r;
	union word w;
	Point pt;
	struct node *n;
	int total;
	r.a.x = 1; r.a.y = 2; r.b.x = 4; r.b.y = 6; r.tag = 'z';
	log_out("%d", area(&r));             // expect: 12
	log_out("%d %d", sizeof(struct rect), sizeof(r)); // expect: 17 17
	gr.b.x = 10; gr.b.y = 10; gr.a.x = 5; gr.a.y = 8;
	log_out("%d", area(&gr));            // expect: 10
	log_out("%d", gr.a.y);               // expect: 8
	w.i = 0x11223344;
	// The members share the same four bytes, lowest first, so s[0] holds 0x3344 and c[3] the top
	// byte 0x11.
	log_out("%x %x", w.s[0], w.c[3]);    // expect: 3344 11
	log_out("%d", sizeof(union word));   // expect: 4
	pt.x = 3; pt.y = 4;
	log_out("%d", pt.x * pt.y);          // expect: 12
	nodes[0].value = 1; nodes[0].next = &nodes[1];
	nodes[1].value = 2; nodes[1].next = &nodes[2];
	// The zero link is what ends the loop below.
	nodes[2].value = 3; nodes[2].next = 0;
	total = 0;
	for (n = nodes; n; n = n->next) total += n->value;
	log_out("%d", total);                // expect: 6
	log_out("%c", r.tag);                // expect: z
	return 0;
}
