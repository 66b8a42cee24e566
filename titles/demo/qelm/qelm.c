// The demo title: a thread shows a picture on the screen while two threads
// count in turn and report through the debug output; a second program is
// called for a sum over a value the two programs share through an extern
// variable, and the title closes itself with exit.
#include "qelm.h"

extern int shared_limit;   // the same place in ExternalData for count.c

int finished;
int turning;

// Plane 0 is the screen, plane 1 the picture (magenta is its background),
// plane 2 a black plane of the screen's size that clears it.
// Each frame shows the picture keyed four ways: as it is, scaled to twice
// its size, mirrored, and turning.
void set_rect(int *r, int left, int top, int right, int bottom)
{
	r[0] = left;
	r[1] = top;
	r[2] = right;
	r[3] = bottom;
}

void turn_picture(int speed)
{
	int plain[4], scaled[4], mirrored[4], turned[4];
	int key[3];
	int angle;
	galloc(0, 640, 480, 24);
	galloc(2, 640, 480, 24);
	gload(1, "qelm\\wheel.bmp");
	vpage(0);
	key[0] = 1;            // source colour key
	key[1] = 0xFF00FF;
	key[2] = 0;
	set_rect(plain, 48, 208, 112, 272);
	set_rect(scaled, 160, 176, 288, 304);
	set_rect(mirrored, 400, 208, 336, 272);   // right to left: mirrored
	set_rect(turned, 456, 192, 552, 288);
	angle = 0;
	while (turning) {
		gblit(0, 0, 2, 0, 0, 0);
		gblit(0, plain, 1, 0, key, 0);
		gblit(0, scaled, 1, 0, key, 0);
		gblit(0, mirrored, 1, 0, key, 0);
		gblit(0, turned, 1, 0, key, angle);
		update(0);
		angle = angle + speed;
		sleep(20);
	}
}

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
	turning = 1;
	thd_begin(turn_picture, 16, 0, 0);
	log_out("QELM demo: two threads start");
	thd_begin(counter, 1, 0, 0);
	thd_begin(counter, 2, 0, 0);
	while (finished < 2)
		sleep(10);
	shared_limit = 10;
	sum = call("qelm\\count.c");
	log_out("count.c added 1 to %d: %d", shared_limit, sum);
	log_out("QELM demo: done");
	sleep(4000);
	turning = 0;
	exit();
	return 0;
}
