// String literals, joining, escapes and scanning.
#include "qelm.h"

int length(char *s) { int n; n = 0; while (*s++) n++; return n; }

int count(char *s, int c)
{
	int n;
	for (n = 0; *s; s++) if (*s == c) n++;
	return n;
}

int main()
{
	char buf[16];
	char *p;
	int i;
	log_out("%d", length("abc" "defg"));        // expect: 7
	log_out("%d", sizeof("hello"));             // expect: 6
	log_out("%d", count("banana", 'a'));        // expect: 3
	log_out("%s", "tab\there");                 // expect: tab	here
	p = "\x41\102";
	log_out("%d", p[1]);                        // expect: 102
	p = "xyz";
	for (i = 0; p[i]; i++) buf[i] = p[i] - 32;
	buf[i] = 0;
	log_out("%s", buf);                         // expect: XYZ
	log_out("%d", '\\' + '\'');                 // expect: 131
	log_out("quote\"s");                        // expect: quote"s
	return 0;
}
