// Called by the demo title: adds the numbers from 1 to the shared limit and
// returns the sum to its caller.
#include "qelm.h"

extern int shared_limit;

int main()
{
	int i, sum;
	sum = 0;
	for (i = 1; i <= shared_limit; i++)
		sum = sum + i;
	log_out("count.c: %d numbers", shared_limit);
	return sum;
}
