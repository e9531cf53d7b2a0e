/* Floor for the release build: a static C program that makes one write(2). */
#include <unistd.h>

int main(void)
{
    return write(1, "one line\n", 9) == 9 ? 0 : 1;
}
