// The first program: exports functions and fills the extern variables.
#include "qelm.h"
#include "lib_shared.h"

extern int twice(int x) { return x * 2; }
extern int bump() { shared_count++; return shared_count; }

int main()
{
	shared_count = 40;
	shared_total = 7;
	shared_name[0] = 'o'; shared_name[1] = 'k'; shared_name[2] = 0;
	log_out("%d", twice(4));
	return 0;
}
