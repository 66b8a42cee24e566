// Every statement: if, else, while, do, for, switch, break, continue, goto, return.
#include "qelm.h"

int classify(int v)
{
	switch (v) {
	case 1:
	case 2:
		return 12;
	default:
		return -1;
	case 3:
		return 3;
	case 4:
		v = v * 10;
	case 5:
		return v + 5;
	}
	return 0;
}

int count_down(int n)
{
	int steps;
	steps = 0;
again:
	if (n <= 0) goto done;
	n--;
	steps++;
	goto again;
done:
	return steps;
}

int main()
{
	int i, t;
	t = 0;
	for (i = 0; i < 10; i++) {
		if (i == 3) continue;
		if (i == 8) break;
		t += i;
	}
	log_out("%d", t);                     // expect: 25
	i = 0;
	while (1) { if (++i > 5) break; }
	log_out("%d", i);                     // expect: 6
	i = 0;
	do i += 2; while (i < 7);
	log_out("%d", i);                     // expect: 8
	i = 10;
	while (i--) ;
	log_out("%d", i);                     // expect: -1
	log_out("%d %d %d %d %d %d", classify(1), classify(2), classify(3), classify(4), classify(5), classify(9)); // expect: 12 12 3 45 10 -1
	log_out("%d", count_down(4));         // expect: 4
	if (t > 100) log_out("no"); else if (t > 20) log_out("mid"); else log_out("low"); // expect: mid
	t = 0;
	for (i = 0; i < 3; i++) {
		switch (i) {
		case 0: t += 1; break;
		case 1: t += 10; continue;
		}
		t += 100;
	}
	log_out("%d", t);                     // expect: 211
	for (i = 0; i < 2; i++) {
		int inner[3];
		char *name;
		inner[2] = i;
		name = "loop";
		t += inner[2] + 1;
	}
	log_out("%d", t);                     // expect: 214
	{
		char later[8];
		later[1] = 5;
		t += later[1] - 5;
	}
	// Locals declared in a loop body keep their types after the loop.
	log_out("%d", inner[2] + sizeof(inner));  // expect: 13
	for (;;) { t++; if (t > 215) break; }
	log_out("%d", t);                     // expect: 216
	switch (t) { }
	return 0;
}
