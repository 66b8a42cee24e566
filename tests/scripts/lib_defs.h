/* An include of the macro test: definitions shared by programs. */
#define SQUARE(x) ((x) * (x))
#define TEN 10
#define JOIN(a) value_##a
#define LONG_SUM(a, b) \
	((a) + \
	 (b))
int value_one = 1;
int value_two = 2;
