// The second program: calls the first program's exports without declaring
// them and reads the extern variables it left.
#include "qelm.h"
#include "lib_shared.h"

int main()
{
	log_out("%d %d %s", shared_count, shared_total, shared_name);
	log_out("%d", twice(21));
	log_out("%d", bump());
	log_out("%d", shared_count);
	return 0;
}
