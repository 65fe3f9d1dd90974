/*
 * Lets other libraries call Low; Angle includes it in angle brackets.
 */
#pragma once

int Low();
