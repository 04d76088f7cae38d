// Placeholder until the compilers land.
#include "compiler/compiler.h"

InfixScanner Scanner;
// A null keyword ends a table, so this one holds no entries.
const TokenEntry OperatorTokens[] = {{nullptr, 0, 0}};
const TokenEntry VariableTokens[] = {{nullptr, 0, 0}};
const TokenEntry NamedVariableTokens[] = {{nullptr, 0, 0}};
void LoadMacroFile(const char*) {}
// 0 is also the result of a clean compile, though no code word is appended here.
int16_t CompileMacroText(char*) { return 0; }
int16_t CompileRpnText(char*) { return 0; }
void CompileRpnToken(char*) {}
void ScanInit(char*) {}
int32_t ScanNext(uint16_t*) { return TOK_END; }
void ScanUnget(uint16_t) {}
int16_t CompileInfix(char*) { return 0; }
