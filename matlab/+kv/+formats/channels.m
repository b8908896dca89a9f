function [a, b] = channels(label)
%CHANNELS  The direct and delayed channel of a label 'chAxchB'.
numbers = sscanf(label, 'ch%dxch%d');
a = numbers(1);
b = numbers(2);
