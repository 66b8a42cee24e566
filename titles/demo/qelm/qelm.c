// The demo title: two threads count in turn and report through the debug
// output, a second program is called for a sum over a value the two share
// through an extern variable, and the title closes itself with exit.
#include "qelm.h"

extern int shared_limit;   // the same place in ExternalData for count.c

int finished;

void counter(int id)
{
	int step;
	for (step = 1; step <= 3; step++) {
		log_out("thread %d: step %d", id, step);
		sleep(100 * id);
	}
	finished = finished + 1;
}

int main()
{
	int sum;
	log_out("QELM demo: two threads start");
	thd_begin(counter, 1, 0, 0);
	thd_begin(counter, 2, 0, 0);
	while (finished < 2)
		sleep(10);
	shared_limit = 10;
	sum = call("qelm\\count.c");
	log_out("count.c added 1 to %d: %d", shared_limit, sum);
	log_out("QELM demo: done");
	sleep(1000);
	exit();
	return 0;
}
