/*
 * Declares one empty type and includes nothing, so including it adds no dependency.
 */
#pragma once
struct Shell {};
