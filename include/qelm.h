/* The script header: every builtin, declared with #trap in table order. */
