# cmake -DIN=items.json -DOUT=KnowledgeTable.cpp -P Embed.cmake: the knowledge table as a C++
# string, so that the program carries it and needs no file beside it.
file(READ ${IN} table)
set(delimiter "knowledge_table")
string(FIND "${table}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} contains the raw string's end )${delimiter}\"")
endif()
file(WRITE ${OUT} "// Generated from tools/knowledge/items.json by tools/knowledge/Embed.cmake: do not edit.\nnamespace knowledge {\nextern const char kTableText[];\nconst char kTableText[] = R\"${delimiter}(${table})${delimiter}\";\n}  // namespace knowledge\n")
