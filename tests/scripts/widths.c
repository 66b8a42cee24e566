// Widths and signedness of loads, stores and arithmetic.
#include "qelm.h"

char gc;
unsigned char guc;
short gs;
unsigned short gus;

int main()
{
	char c;
	unsigned char uc;
	short s;
	unsigned short us;
	unsigned int u;
	int i;
	c = 200;        log_out("%d", c);    // expect: -56
	uc = 200;       log_out("%d", uc);   // expect: 200
	s = 40000;      log_out("%d", s);    // expect: -25536
	us = 40000;     log_out("%d", us);   // expect: 40000
	gc = 255;       log_out("%d", gc);   // expect: -1
	guc = 256 + 7;  log_out("%d", guc);  // expect: 7
	gs = -2;        log_out("%d", gs);   // expect: -2
	gus = -2;       log_out("%d", gus);  // expect: 65534
	u = 0xFFFFFFFF;
	log_out("%d", u > 1);                // expect: 1
	i = -1;
	log_out("%d", i > 1);                // expect: 0
	us = 1;
	log_out("%d", us > -1);              // expect: 0
	u = 0xFFFFFFFE;
	log_out("%d", u / 2);                // expect: -1
	log_out("%u", u >> 1);               // expect: 2147483647
	c = 0;
	log_out("%d", --c);                  // expect: 255
	log_out("%d", c);                    // expect: -1
	uc = 255;
	log_out("%d", ++uc);                 // expect: 0
	us = 0;
	log_out("%d", us--);                 // expect: 0
	log_out("%d", us);                   // expect: 65535
	i = 5;
	log_out("%d %d %d", i++, i, ++i);    // expect: 6 6 6
	c = 10;
	c += 120;
	log_out("%d", c);                    // expect: -126
	us = 65535;
	us += 2;
	log_out("%d", us);                   // expect: 1
	log_out("%d %d %d", sizeof(char), sizeof(short), sizeof(unsigned long)); // expect: 1 2 4
	return 0;
}
