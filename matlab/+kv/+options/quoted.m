function text = quoted(names)
%QUOTED  The names in quotes, one after another: 'a', 'b', 'c'.
text = ['''' strjoin(names, ''', ''') ''''];
