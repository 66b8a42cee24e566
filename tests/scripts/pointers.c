// Pointers, arrays and pointer arithmetic.
#include "qelm.h"

int table[5];
int grid[3][4];

int sum(int *p, int n)
{
	int t;
	t = 0;
	while (n--) t += *p++;
	return t;
}

int first(s) char s[]; { return s[0]; }

void fill(int *p, int n, int v)
{
	int i;
	for (i = 0; i < n; i++) p[i] = v + i;
}

int main()
{
	int local[4];
	int *p, *q;
	char *s;
	int i, j;
	fill(table, 5, 10);
	log_out("%d", sum(table, 5));           // expect: 60
	fill(local, 4, 1);
	log_out("%d", local[3]);                // expect: 4
	p = local + 1;
	log_out("%d", *p);                      // expect: 2
	q = &local[3];
	log_out("%d", q - p);                   // expect: 2
	log_out("%d", *(local + 2));            // expect: 3
	*p = 42;
	log_out("%d", local[1]);                // expect: 42
	for (i = 0; i < 3; i++)
		for (j = 0; j < 4; j++)
			grid[i][j] = i * 10 + j;
	log_out("%d", grid[2][3]);              // expect: 23
	log_out("%d", sizeof(grid));            // expect: 48
	log_out("%d", sizeof(grid[1]));         // expect: 16
	p = &grid[1][0];
	log_out("%d", p[5]);                    // expect: 21
	s = "hello";
	log_out("%c%c", s[1], *(s + 4));        // expect: eo
	log_out("%c", first(s));                // expect: h
	p = &i;
	*p = 9;
	log_out("%d", i);                       // expect: 9
	p = table;
	p += 2;
	log_out("%d", *p);                      // expect: 12
	p--;
	log_out("%d", *p);                      // expect: 11
	// A compound assignment computes its address twice: the step of p
	// happens twice, the value is read from one element and stored to the next.
	p = table;
	*p++ += 100;
	log_out("%d %d %d", table[0], table[1], p - table); // expect: 10 110 2
	return 0;
}
