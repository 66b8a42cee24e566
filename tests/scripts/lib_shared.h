/* Shared by the two programs of the export test: the same extern variables
   in the same order. */
extern int shared_count;
extern int shared_total;
extern char shared_name[8];
