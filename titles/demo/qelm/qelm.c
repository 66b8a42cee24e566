// The demo title.
#include "qelm.h"

int main()
{
	return 0;
}
