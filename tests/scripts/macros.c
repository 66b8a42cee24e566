// Macros with and without parameters, joins, continuations and includes.
#include "qelm.h"
#include "lib_defs.h"
#include "lib_defs.h"
#include "LIB_DEFS.H"
#define PLUS+1
#define MAX(a, b) ((a) > (b) ? (a) : (b))
#define NEST SQUARE(TEN)
# a line that begins with "#" and a blank is a comment
#define CUBE(n) ((N) * (n) * (N))

int main()
{
	int v;
	log_out("%d", SQUARE(3 + 1));          // expect: 16
	log_out("%d", PLUS);                   // expect: 1
	log_out("%d", MAX(4, 9));              // expect: 9
	log_out("%d", NEST);                   // expect: 100
	log_out("%d", JOIN(two));              // expect: 2
	log_out("%d", LONG_SUM(TEN, 5));       // expect: 15
	v = SQUARE 5;
	log_out("%d", v);                      // expect: 25
	/* a comment /* with a nested one */ still a comment */
	log_out("%d", TEN); // expect: 10
	log_out("%d", CUBE(1 + 2));            // expect: 27
	log_out("%d", MAX(LONG_SUM(100, 200), SQUARE(3 + 1)) + widths()); // expect: 300
	return 0;
}

// Macro arguments are kept apart from the names of the compile: the keywords
// still mean what they mean after the calls above.
int widths()
{
	long l;
	short s;
	char c;
	unsigned u;
	signed int i;
	float f;
	l = 0;
	s = l;
	c = s;
	u = c;
	i = u;
	f = i;
	return sizeof(long) + sizeof(short) + sizeof(char) - 7 + (int)f;
}
