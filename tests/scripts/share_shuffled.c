// Extern variables are placed by declaration order, not by name.
#include "qelm.h"
extern int shared_total;
extern int shared_count;

int main()
{
	log_out("%d %d", shared_total, shared_count);
	return 0;
}
